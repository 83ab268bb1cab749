// Base of the main dialog's pages: a child window with the pages' dark look, named by its
// dialog resource number, that lays out its own controls when the main dialog asks.
#pragma once

#include <QWidget>

// The pages' background and text colours.
inline const QColor kPageBackground(68, 69, 71);
inline const QColor kPageText(196, 196, 196);

class CMainPage : public QWidget {
    Q_OBJECT
  public:
    CMainPage(QWidget* parent, int dialogId);

    int DialogId() const { return m_dialogId; }

    // The page's layout routine, run after the main dialog has placed or resized the page.
    virtual void LayoutControls() {}

    // Sets every text of the page (captions, headers, tooltips, combo items) again from the
    // current language; the language switch runs it for every page.
    virtual void RelabelTexts() {}

  private:
    int m_dialogId;
};
