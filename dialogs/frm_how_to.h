#pragma once

#include <QDialog>
#include <QImage>
#include <QString>

#include "platform/surface.h"

namespace orvane {

// The colour of the help screen's gradient at column i and row j of a page
// `pageHeight` pixels high: a blue header band that turns white towards the
// right, over a body that runs from cyan at the top left to white.
Rgb HowToGradientPixel(int i, int j, int pageHeight);

// The help screen: how to play the Composer, around a half-size picture of it.
// Nothing on it acts; its close button closes it.
class frmHowTo final : public QDialog {
  public:
    static constexpr int kWidth = 526;
    static constexpr int kHeight = 448;

    // `composerFrame` is the Composer window as it stands (600 × 400), shown
    // at half size; without one a stored picture of the Composer is shown.
    // `homePage` is the maker's web address shown at the foot.
    explicit frmHowTo(const QString& homePage, const QImage& composerFrame = {},
                      QWidget* parent = nullptr);

    // What is painted behind the labels: gradient, picture, frames and lines.
    const QImage& page() const { return page_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void paintGradient();
    void paintPicture(const QImage& composerFrame);
    void paintMarks();
    void addLabels(const QString& homePage);

    QImage page_;
};

// Shows the help screen modally over `parent` and returns when it closes.
void ShowHowTo(const QString& homePage, const QImage& composerFrame, QWidget* parent);

}  // namespace orvane
