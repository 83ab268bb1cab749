// A button that shows one resource bitmap stretched over its whole area, optionally framed in
// black: the decorative header and toolbar strips of the pages.
#pragma once

#include <QImage>
#include <QPushButton>

class CPictureButton : public QPushButton {
    Q_OBJECT
  public:
    explicit CPictureButton(bool frame, QWidget* parent = nullptr);

    // Loads the bitmap; meant to be called once per button. A bitmap that does not load leaves
    // the button without a picture.
    void SetBitmap(int bitmapId);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage m_bitmap;
    bool m_frame;
};
