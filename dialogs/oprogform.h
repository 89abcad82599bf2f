#pragma once
// The About window "O programe - Orbisko": six wheel pictures, the credits, a link to the web
// site, a link that starts an e-mail to the author, and "Zavri okno".
#include "colour.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QUrl>

#include <array>
#include <functional>

namespace orbisko {

// A label that reports the pointer's movement, entry and exit and a left click (press and
// release on the label).
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit LinkLabel(QWidget* parent = nullptr);

signals:
    void mouseMoved();
    void mouseEntered();
    void mouseLeft();
    void clicked();

protected:
    void mouseMoveEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    bool pressed_ = false;
};

// The values the build puts into the window (CMake cache variables ORBISKO_WEB, ORBISKO_MAIL,
// ORBISKO_GREETING).
QString webAddress();
QString authorMail();
QString mailGreeting();

// The subject of the e-mail.
inline constexpr const char* kMailSubject = "Rotalum";

// The mail address as the link builds it: "mailto:" + address + "?subject=" + subject +
// "&body=" + greeting, nothing escaped.
QString mailText(const QString& address, const QString& subject, const QString& greeting);

// The same address as the desktop's mail handler takes it: the subject and the greeting
// percent-encoded (UTF-8) wherever a mailto header value may not hold the character as it is
// (spaces, letters outside ASCII, and & = # % + ? / that would end or change the value); the
// address keeps its letters and @.
QUrl mailUrl(const QString& address, const QString& subject, const QString& greeting);

class TOProgForm : public QDialog {
    Q_OBJECT
public:
    explicit TOProgForm(QWidget* parent = nullptr);

    // The six wheel pictures, in the row of four and then the two below.
    std::array<QLabel*, 6> obrazky{};
    QLabel* Label1;     // the program's name
    QLabel* Label2;     // what it is for
    QLabel* Label3;     // the freeware note
    QLabel* Label4;     // "Webová stránka:"
    QLabel* Label5;     // thanks to the libraries
    QLabel* Label6;     // under the pictures, between the two lower ones
    QLabel* Label7;     // the project's developers
    QLabel* Label8;     // "Pripomienky a nápady posielajte na:"
    LinkLabel* Label15; // the web link
    LinkLabel* Label19; // the mail link
    QPushButton* Button_zavriOkno;

    // Opens an address with the desktop's program for it (QDesktopServices::openUrl); its
    // result is not looked at. Tests put a recorder here.
    std::function<void(const QUrl&)> openAddress;

public slots:
    void Label15MouseMove();
    void Label15MouseLeave();
    void Label15Click();
    void Label19MouseEnter();
    void Label19MouseLeave();
    void Label19Click();
    void Button_zavriOknoClick();

protected:
    void showEvent(QShowEvent* e) override;
};

// The text colour of a label, as its palette holds it.
QColor labelColour(const QLabel* label);

} // namespace orbisko
