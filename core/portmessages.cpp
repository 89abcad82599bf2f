#include "portmessages.h"

#include "protocol.h"
#include "serialport.h"

namespace orbisko {

std::string portOpenFailedMessage(const std::string& portName, const std::exception& error)
{
    const auto* serial = dynamic_cast<const SerialError*>(&error);
    const PortErrorKind kind = serial ? serial->kind() : PortErrorKind::Other;
    const std::string& p = portName;
    switch (kind) {
    case PortErrorKind::Busy:
        return portBusyMessage(p);
    case PortErrorKind::BadName:
        return "Chyba: „" + p +
               "“ nie je názov portu! Zadajte zariadenie (napríklad /dev/ttyUSB0 alebo COM3) alebo sieťový "
               "port rfc2217://POČÍTAČ:PORT.";
    case PortErrorKind::NoSuchDevice:
        return "Chyba: Port " + p + " neexistuje! Skontrolujte, či je zariadenie pripojené, alebo vyberte iný port.";
    case PortErrorKind::PermissionDenied:
        return "Chyba: K portu " + p +
               " nemáte prístup! Pridajte svoj účet do skupiny dialout (sudo usermod -aG dialout $USER), "
               "odhláste sa a znovu sa prihláste.";
    case PortErrorKind::Refused:
        return "Chyba: Sieťový port " + p +
               " odmietol spojenie! Skontrolujte adresu a či na nej beží server sériového portu.";
    case PortErrorKind::HostNotFound:
        return "Chyba: Počítač sieťového portu " + p + " sa nenašiel! Skontrolujte jeho meno.";
    case PortErrorKind::Unreachable:
        return "Chyba: Sieťový port " + p + " je nedostupný! Skontrolujte sieťové pripojenie a adresu.";
    case PortErrorKind::NoAnswer:
        return "Chyba: Sieťový port " + p +
               " neodpovedá na nastavenie linky (RFC 2217)! Skontrolujte, či je na tej adrese server "
               "sériového portu.";
    case PortErrorKind::BadAnswer:
        return "Chyba: Sieťový port " + p +
               " odpovedá na nastavenie linky (RFC 2217) nesprávne! Server nevie nastaviť linku displeja "
               "(9600 baudov, 8 bitov, bez parity).";
    case PortErrorKind::PeerClosed:
        return "Chyba: Sieťový port " + p + " ukončil spojenie hneď po pripojení! Možno ho práve používa iný program.";
    case PortErrorKind::Other:
        break;
    }
    const std::string detail = serial && !serial->detail().empty() ? serial->detail() : error.what();
    return "Chyba: Port " + p + " sa nepodarilo zapnúť (" + detail + ")!";
}

} // namespace orbisko
