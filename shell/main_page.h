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
    // Every page first takes the size of the page area it sits in.
    virtual void LayoutControls() { FitToParent(); }

    // Sets every text of the page (captions, headers, tooltips, combo items) again from the
    // current language; the language switch runs it for every page.
    virtual void RelabelTexts() {}

  protected:
    // Moves the page to (0, 0) of its parent with the parent's size: the main dialog makes
    // and grows page windows larger than the page area below the tab row.
    void FitToParent();

  private:
    int m_dialogId;
};
