#pragma once
// The transfer dialog: the user picks the serial port, switches it on, waits for the display on
// DSR, and writes, formats or reads its memory. Every decision lives in TransferEngine
// (core/protocol.h); this window shows the engine's state with its widgets and hands it the
// clicks.
#include "lamp.h"
#include "protocol.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <memory>
#include <vector>

namespace orbisko {

// One entry of the port box: the name a port takes and what the system knows of it.
struct PortChoice {
    QString name;
    QString summary; // "FT232R USB UART (FTDI), USB 0403:6001"; may be empty
};

// Fills the port box: the ports by name (what the box's text gives the port), each with its
// summary as a tip and beside its name in the list that drops down; then `last` selected, or
// typed in when it is not among them (a network port, an adapter not plugged in now). Empty
// `last`: the first entry.
void fillPortBox(QComboBox* box, const std::vector<PortChoice>& ports, const QString& last);
// The ports of this system, for the box: "COM1" and "COM2" first on Windows, where they are the
// usual names.
std::vector<PortChoice> systemPortChoices();
// The last port the dialog opened, from the user's configuration (organisation and application
// "Orbisko"); "" when none is kept.
QString lastUsedPort();
void rememberPort(const QString& name);

class TFormZvacs : public QDialog, private TransferView {
    Q_OBJECT
public:
    // What the dialog works with; empty members take the real ones (openablePort,
    // EventPumpingClock, QtOneShotTimer). Tests put fakes here.
    struct Platform {
        PortFactory openPort;
        std::unique_ptr<Clock> clock;
        std::unique_ptr<OneShotTimer> timerPrecitane;
        std::unique_ptr<OneShotTimer> timerChyba;
    };

    explicit TFormZvacs(DeviceData& data, QWidget* parent = nullptr);
    TFormZvacs(DeviceData& data, Platform platform, QWidget* parent = nullptr);
    ~TFormZvacs() override;

    QLabel* Label6;
    QLabel* Label_stav;
    QLabel* Label13;
    QProgressBar* ProgressBar1;
    QLabel* Label14;
    QLabel* Label15;
    QComboBox* ComboBox1;
    QPushButton* Button_connect;
    Lamp* ComLed1;
    QLabel* Label_port;
    Lamp* ComLed2;
    QLabel* Label_prip;
    Lamp* ComLed3;
    QPushButton* Button_zavri;
    QPushButton* Button_nahraj;
    OneShotTimer* Timer_precitane;
    OneShotTimer* Timer_chyba;

    // Switching Button_nahraj from outside goes through the engine, which keeps the dialog's
    // state: engine().setNahrajEnabled(false). A direct Button_nahraj->setEnabled() made before
    // the dialog is shown is taken over when it is shown.
    TransferEngine& engine() { return *engine_; }

public slots:
    // Every handler sends an error that escapes it to the application's default error report,
    // after the engine has put the dialog back in order (a failed write of a transmission gives
    // the buttons back first).
    void FormShow();
    void Button_connectClick();
    void Button_zavriClick();
    void Button_nahrajClick();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override; // no close box, no Esc: the dialog ends by its own buttons

private:
    // TransferView
    std::string portText() const override;
    void changed(Control what, const TransferState& state) override;
    void showMessage(const std::string& text) override;
    void closeDialog() override;
    void reportError(std::exception_ptr error) override; // port notifications and timer ticks

    void buildControls();
    void showAll(const TransferState& state);

    Platform platform_;
    std::unique_ptr<TransferEngine> engine_;
    QColor windowText_;
};

} // namespace orbisko
