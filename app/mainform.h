#pragma once
// The main window: the picture, its two-colour version with the ring overlay, the wheel preview,
// and the commands that reach the display.
#include "colour.h"
#include "crop.h"
#include "devicedata.h"
#include "heldimage.h"
#include "formlayout.h"
#include "memoryimage.h"
#include "picturebox.h"
#include "qttimer.h"
#include "raster.h"
#include "ringwalk.h"
#include "settings.h"
#include "statusbar.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>

#include <functional>
#include <optional>

namespace orbisko {

class TFormZvacs;
class TFormNastavenieKonverzie;
class TOProgForm;
class RideWindow;
class RimTextDialog;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // The other windows, created after this one.
    void setWindows(TFormZvacs* zvacs, TFormNastavenieKonverzie* nastavenie, TOProgForm* oprog);

    // What the settings file carries: colours, thresholds, method, negation flags, the marker switch
    // (follows CheckBox_zacvykres) and bodyNaKruznicu (follows TrackBar2; 0 until its first
    // change when the settings file could not be read). The settings dialog edits it in place.
    SettingsValues settings;
    bool nastaveniaZmenene = false;

    // Picture state. The loaded picture is the only full-size one: the source view holds the
    // part it shows, the crop its own pixels, the two-colour view 266 x 266.
    QImage zdrojovyObrazok;             // the loaded picture at its own size
    std::optional<Bitmap> vyrezObrazok; // the crop
    bool obrazokVlozeny = false;
    CropSelection selection;    // the drag on the source view and whether a crop is taken
    PictureRect obdlznikZdroja; // the part of the picture the source view shows
    QString pracovnyAdresar;

    // Wheel geometry.
    std::uint16_t stredX = 0, stredY = 0, predStredX = 0, predStredY = 0;
    std::uint16_t polomer = 0;
    // The rings the conversion samples: the centre and the radius track bar's position.
    WheelGeometry wheelGeometry() const;

    // LED grid, memory image and what the transfer dialog shares.
    BitGrid bity{};
    BitGrid precitaneBity{};
    DeviceData device;

    // Controls, in creation order.
    PictureBox* Image_LED;
    PictureBox* Image_pozadie;
    QLabel* Label_vyrez;
    QLabel* Label_LED;
    QLabel* Label_origin;
    QLabel* Label_stredy;
    QLabel* Label_stred_x;
    QLabel* Label_stred_y;
    QLabel* Label2;
    QLabel* Label1;
    QLabel* Label3;
    QLabel* Label_pocet;
    Panel* Panel2;
    PictureBox* Image_bike;
    Panel* Panel1;
    PictureBox* Image_vyrez;
    PictureBox* Image1;
    StatusBar* StatusBar1;
    QPushButton* Button_Led;
    QPushButton* Button_pozadie;
    QScrollBar* ScrollBar1;
    QScrollBar* ScrollBar2;
    QPushButton* Button_konverzia;
    QGroupBox* RadioGroup1;
    QRadioButton* RadioButton_vyrez;
    QRadioButton* RadioButton_stretch;
    QPushButton* Button_zvacs;
    Panel* Panel3;
    PictureBox* Image_origin;
    QProgressBar* ProgressBar1;
    QPushButton* Button_vystred;
    QCheckBox* CheckBox_neg;
    QSlider* TrackBar1;
    QPushButton* Button_vyvaz;
    QPushButton* Button_prec;
    QPushButton* Button_jednotky;
    QSlider* TrackBar2;
    QCheckBox* CheckBox_zacvykres;
    QMenu* Subor1;
    QAction* Vloobrzok1;
    QAction* SaveImageAction; // "Uložiť obraz pamäte (.bin)..."
    QAction* OpenImageAction; // "Otvoriť obraz pamäte (.bin)..."
    QAction* Ukoniprogram1;
    QMenu* Nastavenia1;
    QAction* Konverzia1;
    QMenu* Pomoc1;
    QAction* Navod;
    QAction* OPrograme;
    QMenu* wheelMenu;       // "Koleso"
    QAction* rimTextAction; // "Text na koleso…"
    QAction* rideAction;    // "Simulácia jazdy…"
    QtOneShotTimer Timer1;
    QtOneShotTimer Timer2;

    // The file-open and colour dialogs; tests replace them.
    std::function<QString()> OpenDialog1;
    std::function<std::optional<TColor>(TColor current)> ColorDialog1;
    // The choosers of a memory image file to save to and to open; tests replace them too.
    std::function<QString()> SaveImageDialog;
    std::function<QString()> OpenImageDialog;

    // The memory images this window holds and what the display should hold after the last write.
    const HeldImages& heldImages() const { return held_; }
    // Saves the held memory image (the last conversion, opened file or read, whichever came last)
    // as a 2048-byte file, the same as orbisko-cli convert and read write.
    void saveMemoryImage(const QString& path);
    // Loads a 2048-byte memory image file as the image to write and draws it in the wheel preview.
    void openMemoryImage(const QString& path);

    // Operations other windows use.
    void DisableControl(bool enabled);
    void upravObrazok();
    void nastaveniaStatusBar();
    void vykresliKruznice();
    void zmazKruznice();
    void NacitajNastavenia();
    void ZapisNastavenia();
    void prekonvertujNaBajty();
    void prekonvertujNaBity();
    void stepProgress();         // one step of 10
    void setProgress(int value); // repainted at once
    // Loads a picture file as "Vložiť obrázok" does once a file is chosen.
    void loadPictureFile(const QString& path);
    // Draws the memory image read back from the display as a wheel.
    void drawReadBackWheel();

    static QStringList openDialogFilters();

public slots:
    void FormShow();
    void Timer1Timer();
    void Timer2Timer();
    void Button_LedClick();
    void Button_pozadieClick();
    void CheckBox_negClick();
    void Ukoniprogram1Click();
    void Vloobrzok1Click();
    void ScrollBar1Change();
    void ScrollBar2Change();
    void RadioButton_vyrezClick();
    void RadioButton_stretchClick();
    void Image_originMouseDown(Qt::MouseButton button, int x, int y);
    void Image_originMouseMove(int x, int y);
    void Image_originMouseUp(Qt::MouseButton button, int x, int y);
    void Image1MouseDown(Qt::MouseButton button, int x, int y);
    void Button_vystredClick();
    void TrackBar1Change();
    void TrackBar2Change();
    void Button_vyvazClick();
    void Button_konverziaClick();
    void Button_zvacsClick();
    void Button_precClick();
    void Button_jednotkyClick();
    void Konverzia1Click();
    void NavodClick();
    void OProgrameClick();
    void rimTextActionClick();
    void rideActionClick();
    // A text laid out on the rings becomes the LED grid and the memory image, as a conversion's.
    void useRimText(const BitGrid& bits);
    void SaveImageActionClick();
    void OpenImageActionClick();

signals:
    void pictureConverted(); // a two-colour conversion has run to its end

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void StatusBar1DrawPanel(int panel, const QRect& rect);
    void refreshSourceView(); // copies the scrolled part of the picture into the source view
    // Erases the ring figure, takes the new centre, shows it in the labels and draws the figure there.
    void moveCentre(int x, int y);
    int pointsPerCircle();           // bodyNaKruznicu, taken from the track bar when unset
    void writeOrFormat(bool format); // the write and format commands
    bool chooseColour(TColor& colour, PictureBox* swatch);
    void convertAfterColourChange();
    void drawRingOverlay(int x, int y, TColor colour);

    ConversionInputs conversionInputs() const; // what bajty of a conversion now would depend on
    // Gives the write button back after a command when an opened memory image waits to be
    // written and no picture has switched the working controls on.
    void restoreWriteButton();
    // After a complete read that follows a write: marks the differing cells for the drawing and
    // says in the status bar whether all bytes match.
    void compareReadBack();

    bool shown_ = false;
    HeldImages held_;
    std::uint64_t pictureVersion_ = 0;     // changes with every new picture or crop
    std::optional<BitGrid> readBackMarks_; // cells the next read-back drawing marks
    Bitmap overlay_;
    QRect bikeInside_, originInside_, twoColourInside_;
    TFormZvacs* FormZvacs = nullptr;
    TFormNastavenieKonverzie* FormNastavenieKonverzie = nullptr;
    TOProgForm* OProgForm = nullptr;
    // After a failed read of the settings file: the values right after it, and their stand-ins.
    std::optional<SettingsValues> settingsAtFailure_, standInSettings_;
    RimTextDialog* rimTextDialog_ = nullptr; // made when first asked for
    RideWindow* rideWindow_ = nullptr;
    bool lastImageRead_ = false; // the wheel preview shows a read-back, not bajty
};

} // namespace orbisko
