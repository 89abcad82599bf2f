#pragma once
// The dialog "Text na koleso": a text (and an optional second line) laid out along the rings,
// drawn by the font engine straight into the wheel's cells (textraster.h, rimtext.h). It shows the
// wheel as the preview draws it and, on "Použiť", hands the LED grid to the main window, which
// makes it the memory image to write or ride.
#include "colour.h"
#include "memoryimage.h"
#include "rimtext.h"
#include "textraster.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <functional>
#include <optional>

namespace orbisko {

class RimTextDialog : public QDialog {
    Q_OBJECT
public:
    explicit RimTextDialog(QWidget* parent = nullptr);

    // The wheel the text goes on: points per revolution and the preview's colours.
    void setWheel(int N, TColor farbaPozadia, TColor farbaLED, bool marker);

    RimTextRequest request() const; // as the controls set it now
    // The grid of the present inputs; nothing when they do not fit (messageLabel says why).
    const std::optional<BitGrid>& grid() const { return grid_; }

    QLineEdit* textEdit;
    QLineEdit* secondLineEdit;
    QFontComboBox* fontBox;
    QCheckBox* boldBox;
    QSpinBox* ringsBox;
    QComboBox* placeBox; // outer edge, inner edge, from a ring
    QSpinBox* ringBox;
    QComboBox* readingBox;
    QLabel* preview;
    QLabel* messageLabel;
    QPushButton* saveButton;
    QPushButton* applyButton;
    QPushButton* closeButton;

    // Asks where "Uložiť…" writes the memory image (empty: cancelled); tests replace it.
    std::function<QString()> SaveDialog;
    // Writes the memory image of the present grid to `path`, whole or not at all; false with a
    // message in messageLabel when it can't.
    bool saveImage(const QString& path);

    // Slovak words for why a text does not fit.
    static QString explain(const RimTextError& e);

signals:
    void applied(const orbisko::BitGrid& bits);

private:
    void relayout();
    int N_ = 496;
    TColor bg_ = 0, led_ = 0xFF;
    bool marker_ = false;
    std::optional<BitGrid> grid_;
};

} // namespace orbisko
