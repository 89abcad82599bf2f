#pragma once
// The conversion settings dialog: thresholds, method and negation flags of the two-colour
// conversion, edited in the settings value it is given (the main window's own, no copy), with a
// live preview on ukazka.jpg.
#include "picturebox.h"
#include "qttimer.h"
#include "settings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

namespace orbisko {

class TFormNastavenieKonverzie : public QDialog {
    Q_OBJECT
public:
    // The dialog edits `settings`, sets `nastaveniaZmenene` at every change and clears it when
    // shown, and reads ukazka.jpg from the folder `pracovnyAdresar` names at each show. All three
    // must outlive the dialog.
    TFormNastavenieKonverzie(SettingsValues& settings, bool& nastaveniaZmenene, const QString& pracovnyAdresar,
                             QWidget* parent = nullptr);

    QLabel* Label_popis;
    QLabel* Label_red;
    QLabel* Label_green;
    QLabel* Label_blue;
    QSlider* TrackBar_red;
    QSlider* TrackBar_green;
    QSlider* TrackBar_blue;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label_rp;
    QLabel* Label_gp;
    QLabel* Label_bp;
    QGroupBox* RadioGroup_metpor;
    QButtonGroup* metody;
    QCheckBox* CheckBox_negred;
    QCheckBox* CheckBox_neggreen;
    QCheckBox* CheckBox_negblue;
    QLabel* Label7;
    PictureBox* Image_farebny;
    PictureBox* Image_monochrome;
    QPushButton* Button_zavri;
    QtOneShotTimer Timer1;

    int redrawCount() const { return redraws_; } // how many times the preview was drawn

public slots:
    void FormShow();
    void TrackBar_redChange();
    void TrackBar_greenChange();
    void TrackBar_blueChange();
    void RadioGroup_metporClick();
    void CheckBox_negredClick();
    void CheckBox_neggreenClick();
    void CheckBox_negblueClick();
    void Timer1Timer();
    void Button_zavriClick();
    void ukazkaKonverzie();

protected:
    void showEvent(QShowEvent* e) override;

private:
    int selectedMethod() const;
    void thresholdChanged(QSlider* slider, QLabel* value, std::uint8_t& threshold);
    void negationChanged(QCheckBox* box, QSlider* slider, QLabel* value, bool& negation);
    SettingsValues& settings_;
    bool& nastaveniaZmenene_;
    const QString& pracovnyAdresar_;
    int redraws_ = 0;
};

} // namespace orbisko
