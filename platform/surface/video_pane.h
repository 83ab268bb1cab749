// A video window: paints, on the UI thread, the latest picture a renderer presented to it,
// into the destination rectangle the renderer chose, with black around it. It publishes
// its size, visibility and screen position for the workers that render into it.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <memory>

namespace platform {

class PrimarySurface;

class VideoPane : public QWidget {
    Q_OBJECT

  public:
    explicit VideoPane(QWidget* parent = nullptr);
    ~VideoPane() override;

    // The picture last presented (null when none), at the picture's own size.
    QImage PresentedPicture() const;
    // Forgets the presented picture; the pane shows black until the next one.
    void ClearPicture();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void PublishState(bool hiding = false);
    void WatchTopLevel();

    std::shared_ptr<PrimarySurface> primary_;
    QPointer<QWidget> watchedWindow_;  // the top-level window, whose moves move the pane
};

}  // namespace platform
