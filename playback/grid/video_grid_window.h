// The grid's own widget: paints the background and the frames, and hands the mouse input
// (which the panes let through) to the grid's state.
#pragma once

#include <QWidget>

class CVideoGridDlg;

class VideoGridWindow : public QWidget {
  public:
    VideoGridWindow(CVideoGridDlg* grid, QWidget* parent);
    ~VideoGridWindow() override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    CVideoGridDlg* grid_;
};
