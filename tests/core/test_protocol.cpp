// The transfer engine against a simulated display, a virtual clock and fake timers.
#include "fakes/fakeclock.h"
#include "fakes/fakeserial.h"
#include "protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orbisko;
using fakes::Journal;
using fakes::LineEvent;

namespace {

struct RecordingView : TransferView {
    std::string port = "COM1";
    std::vector<std::string> messages;
    std::vector<std::string> errors; // what escaped a notification or a tick
    int closed = 0;
    std::vector<int> progress;    // every position shown
    std::vector<Control> changes; // every change, in order
    std::string portText() const override { return port; }
    void changed(Control what, const TransferState& s) override
    {
        changes.push_back(what);
        if (what == Control::ProgressBar1)
            progress.push_back(s.progressPosition);
    }
    void showMessage(const std::string& text) override { messages.push_back(text); }
    void closeDialog() override { ++closed; }
    void reportError(std::exception_ptr error) override
    {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            errors.push_back(e.what());
        }
    }
};

std::string describe(const Journal& j)
{
    std::string out;
    for (const LineEvent& e : j)
        out += (out.empty() ? "" : " ") + fakes::describe(e);
    return out;
}

// "" when equal, else where they part.
std::string firstDifference(const Journal& got, const Journal& want)
{
    for (std::size_t i = 0; i < std::max(got.size(), want.size()); ++i) {
        const std::string g = i < got.size() ? fakes::describe(got[i]) : "(end)";
        const std::string w = i < want.size() ? fakes::describe(want[i]) : "(end)";
        if (g != w)
            return "at event " + std::to_string(i) + ": got " + g + ", want " + w;
    }
    return "";
}

class ProtocolTest : public ::testing::Test {
protected:
    ProtocolTest()
    {
        display.journal = &journal;
        clock.journal = &journal;
        for (int i = 0; i < kImageBytes; ++i) {
            data.bajty[i] = static_cast<std::uint8_t>(i * 7 + 3);
            display.eeprom[i] = static_cast<std::uint8_t>(255 - i * 5);
        }
        data.precitaneBajty.fill(0xA5);
    }

    // Write or format direction, display present, port switched on: S2.
    void openWrite(bool format = false)
    {
        data.rezimZapisu = true;
        data.rezimFormatovania = format;
        engine.FormShow();
        display.setDsr(true);
        engine.Button_connectClick();
        ASSERT_EQ(engine.phase(), TransferPhase::Ready);
    }
    // Read direction: port on, then the display raises DSR and gets "y": S5.
    void openRead()
    {
        data.rezimZapisu = false;
        engine.Button_connectClick();
        display.setDsr(true);
        ASSERT_EQ(engine.phase(), TransferPhase::Receiving);
        ASSERT_EQ(display.requests, 1);
    }
    void completeRead()
    {
        openRead();
        receiveAll();
    }
    void receiveAll()
    {
        display.sendReply(kImageBytes);
        while (engine.phase() == TransferPhase::Receiving)
            display.notifyRx();
        ASSERT_EQ(engine.phase(), TransferPhase::ReadComplete);
    }
    bool storedEqualsEeprom(int slots) const
    {
        return std::equal(display.eeprom.begin(), display.eeprom.begin() + slots, data.precitaneBajty.begin());
    }

    DeviceData data;
    Journal journal;
    fakes::FakeDisplay display;
    fakes::FakeClock clock;
    fakes::FakeTimer precitane{clock};
    fakes::FakeTimer chyba{clock};
    RecordingView view;
    TransferEngine engine{data, display.factory(), clock, precitane, chyba, view};
};

// ---- Transmissions ---------------------------------------------------------------------------

struct TransmissionCase {
    const char* name;
    bool format;
    int frames;
    int headerPause; // 0: none
    int framePause;
    std::vector<std::uint8_t> ninthHeader;
    std::vector<std::uint8_t> lastHeader;
    std::size_t threeByteWrites;
    std::size_t oneByteWrites;
    const char* status;
    const char* caption;
};

class TransmissionTest : public ProtocolTest, public ::testing::WithParamInterface<TransmissionCase> {};

TEST_P(TransmissionTest, BytesWriteBoundariesPausesAndProgress)
{
    const TransmissionCase& c = GetParam();
    openWrite(c.format);
    EXPECT_EQ(engine.state().nahrajCaption, c.caption);

    // What the dialog looks like during the pause before the first frame and during the frames.
    TransferState atStart, during;
    bool odosielanieAtStart = true, odosielanieDuring = false;
    clock.onSleep = [&](int) {
        if (clock.sleeps.size() == 1) {
            atStart = engine.state();
            odosielanieAtStart = engine.odosielanie();
        } else if (clock.sleeps.size() == 2) {
            during = engine.state();
            odosielanieDuring = engine.odosielanie();
        }
    };
    journal.clear();
    clock.sleeps.clear();
    view.progress.clear();
    engine.Button_nahrajClick();

    // Exact line: 30 ms, then per frame the header as one write, its pause, 32 one-byte writes
    // each followed by 1 ms, then the frame pause.
    Journal want{fakes::sleepEvent(30)};
    for (int n = 0; n < c.frames; ++n) {
        const int a = 32 * n;
        want.push_back(fakes::writeEvent({0x78, std::uint8_t(a >> 8), std::uint8_t(a & 0xFF)}));
        if (c.headerPause)
            want.push_back(fakes::sleepEvent(c.headerPause));
        for (int j = 0; j < 32; ++j) {
            want.push_back(fakes::writeEvent({c.format ? std::uint8_t(0xFF) : data.bajty[a + j]}));
            want.push_back(fakes::sleepEvent(1));
        }
        want.push_back(fakes::sleepEvent(c.framePause));
    }
    EXPECT_EQ(firstDifference(journal, want), "");

    const auto& w = display.writes;
    ASSERT_EQ(w.size(), c.threeByteWrites + c.oneByteWrites);
    EXPECT_EQ(std::count_if(w.begin(), w.end(), [](auto& x) { return x.size() == 3; }), long(c.threeByteWrites));
    EXPECT_EQ(std::count_if(w.begin(), w.end(), [](auto& x) { return x.size() == 1; }), long(c.oneByteWrites));
    EXPECT_EQ(w[0], (std::vector<std::uint8_t>{0x78, 0x00, 0x00}));
    EXPECT_EQ(w[8 * 33], c.ninthHeader);
    EXPECT_EQ(w[(c.frames - 1) * 33], c.lastHeader);

    // The display took every frame where it belongs.
    EXPECT_EQ(display.framesTaken, c.frames);
    EXPECT_TRUE(display.stray.empty());
    for (int i = 0; i < 8192; ++i) {
        const std::uint8_t expected = c.format ? 0xFF : i < kImageBytes ? data.bajty[i] : 0x00;
        ASSERT_EQ(display.eeprom[i], expected) << "EEPROM address " << i;
    }

    EXPECT_EQ(atStart.labelStav, c.status);
    EXPECT_FALSE(odosielanieAtStart);
    EXPECT_TRUE(odosielanieDuring);
    EXPECT_FALSE(during.connectEnabled || during.zavriEnabled || during.nahrajEnabled);
    EXPECT_EQ(during.progressMax, c.frames);

    std::vector<int> progress{0};
    for (int n = 1; n <= c.frames; ++n)
        progress.push_back(n);
    progress.push_back(0);
    EXPECT_EQ(view.progress, progress);

    const TransferState& s = engine.state();
    EXPECT_EQ(engine.phase(), TransferPhase::Done);
    EXPECT_EQ(s.labelStav, kStatusDone);
    EXPECT_EQ(s.labelStavColour, StatusColour::Green);
    EXPECT_TRUE(s.connectEnabled && s.zavriEnabled && s.nahrajEnabled);
    EXPECT_EQ(s.connectCaption, kCaptionPortOff);
}

INSTANTIATE_TEST_SUITE_P(Exchanges, TransmissionTest,
                         ::testing::Values(TransmissionCase{"write",
                                                            false,
                                                            64,
                                                            1,
                                                            20,
                                                            {0x78, 0x01, 0x00},
                                                            {0x78, 0x07, 0xE0},
                                                            64,
                                                            2048,
                                                            "nahrávam...",
                                                            "Nahraj obrázok"},
                                           TransmissionCase{"format",
                                                            true,
                                                            256,
                                                            0,
                                                            15,
                                                            {0x78, 0x01, 0x00},
                                                            {0x78, 0x1F, 0xE0},
                                                            256,
                                                            8192,
                                                            "formátujem...",
                                                            "Naformátuj"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProtocolTest, NotificationsDuringTransmissionAreHandledAfterItInOrder)
{
    openWrite();
    TransferState afterUnplug;
    clock.onSleep = [&](int) {
        if (clock.sleeps.size() == 100) {
            display.setDsr(false); // the display is unplugged mid-way
            display.send({1, 2, 3});
            afterUnplug = engine.state();
        }
    };
    view.changes.clear();
    engine.Button_nahrajClick();

    // Nothing of it showed while frames were going out, and the write ran to its last frame.
    EXPECT_EQ(afterUnplug.labelPrip, kLabelConnected);
    EXPECT_TRUE(afterUnplug.comLed2);
    EXPECT_FALSE(afterUnplug.comLed3);
    EXPECT_EQ(display.writes.size(), 64u + 2048u);

    // Then: done in green, and right after it the DSR drop and the received characters.
    const TransferState& s = engine.state();
    EXPECT_EQ(s.labelStav, kStatusDone);
    EXPECT_EQ(s.labelStavColour, StatusColour::Green);
    EXPECT_EQ(s.labelPrip, kLabelDisconnected);
    EXPECT_FALSE(s.nahrajEnabled);
    EXPECT_TRUE(s.comLed3);
    EXPECT_EQ(engine.phase(), TransferPhase::NoDisplay);
    const auto statusAt = std::find(view.changes.rbegin(), view.changes.rend(), Control::LabelStav);
    const auto pripAt = std::find(view.changes.rbegin(), view.changes.rend(), Control::LabelPrip);
    EXPECT_LT(pripAt - view.changes.rbegin(), statusAt - view.changes.rbegin())
        << "Label_prip must change after the final status";
    EXPECT_EQ(data.precitaneBajty[0], 0xA5) << "characters after a write are not stored";
}

struct WriteFailureCase {
    const char* name;
    bool unplugBeforeFailure;
    bool nahrajAfter;
    TransferPhase phaseAfter;
};

class WriteFailureTest : public ProtocolTest, public ::testing::WithParamInterface<WriteFailureCase> {};

TEST_P(WriteFailureTest, DialogUsableAgainAndErrorRethrown)
{
    const WriteFailureCase& c = GetParam();
    openWrite();
    display.writeFailsAt = 100;
    clock.onSleep = [&](int) {
        if (c.unplugBeforeFailure && clock.sleeps.size() == 50)
            display.setDsr(false);
    };
    EXPECT_THROW(engine.Button_nahrajClick(), SerialError);
    EXPECT_EQ(display.writes.size(), 100u) << "the transmission ends at the failed write";

    const TransferState& s = engine.state();
    EXPECT_TRUE(s.connectEnabled && s.zavriEnabled);
    EXPECT_EQ(s.nahrajEnabled, c.nahrajAfter);
    EXPECT_EQ(s.connectCaption, kCaptionPortOff);
    EXPECT_EQ(s.labelStav, "");
    EXPECT_EQ(s.progressPosition, 0);
    EXPECT_EQ(engine.phase(), c.phaseAfter);

    // The port can be switched off as usual.
    engine.Button_connectClick();
    EXPECT_FALSE(engine.portOpen());
    EXPECT_EQ(engine.phase(), TransferPhase::Off);
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteFailureTest,
                         ::testing::Values(WriteFailureCase{"display_present", false, true, TransferPhase::Ready},
                                           WriteFailureCase{"display_unplugged", true, false,
                                                            TransferPhase::NoDisplay}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProtocolTest, StatusKeepsGreenUntilAButtonResetsIt)
{
    openWrite();
    engine.Button_nahrajClick();
    display.setDsr(false);
    EXPECT_EQ(engine.phase(), TransferPhase::NoDisplay);
    EXPECT_EQ(engine.state().labelStav, kStatusDone);
    display.setDsr(true);
    EXPECT_EQ(engine.phase(), TransferPhase::Ready);
    EXPECT_EQ(engine.state().labelStav, kStatusReady);
    EXPECT_EQ(engine.state().labelStavColour, StatusColour::Green);

    engine.Button_connectClick(); // off
    EXPECT_EQ(engine.state().labelStavColour, StatusColour::WindowText);
    EXPECT_EQ(engine.state().labelStav, "");
}

// ---- Switching the port on ---------------------------------------------------------------------

struct OpenCase {
    const char* name;
    bool write;
    bool dsrHigh;
    TransferPhase phase;
    bool nahraj;
    bool connect;
    const char* line; // RTS, pauses and writes during the open
};

class OpenTest : public ProtocolTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenTest, OpenWithDsrLowOrAlreadyHigh)
{
    const OpenCase& c = GetParam();
    data.rezimZapisu = c.write;
    view.port = "/dev/ttyUSB7"; // typed, not in any list: used unchanged
    display.setDsr(c.dsrHigh);
    engine.Button_connectClick();

    ASSERT_EQ(display.opened, std::vector<std::string>{"/dev/ttyUSB7"});
    EXPECT_EQ(describe(journal), c.line);
    EXPECT_EQ(engine.phase(), c.phase);
    const TransferState& s = engine.state();
    EXPECT_EQ(s.labelPort, kLabelPortOn);
    EXPECT_EQ(s.labelPrip, c.dsrHigh ? kLabelConnected : kLabelDisconnected);
    EXPECT_EQ(s.connectCaption, kCaptionPortOff);
    EXPECT_EQ(s.connectEnabled, c.connect);
    EXPECT_EQ(s.nahrajEnabled, c.nahraj);
    EXPECT_FALSE(s.comboEnabled);
    EXPECT_EQ(s.labelStav, "") << "the open empties the status line after the DSR handler";
    EXPECT_TRUE(s.comLed1);
    EXPECT_EQ(s.comLed2, c.dsrHigh);
    EXPECT_EQ(chyba.isActive(), !c.write && c.dsrHigh);
    EXPECT_TRUE(display.rts);
    EXPECT_FALSE(engine.odosielanie());
}

INSTANTIATE_TEST_SUITE_P(
    Directions, OpenTest,
    ::testing::Values(OpenCase{"write_dsr_low", true, false, TransferPhase::NoDisplay, false, true, "RTS1"},
                      OpenCase{"write_dsr_high", true, true, TransferPhase::Ready, true, true, "S50 RTS1"},
                      OpenCase{"read_dsr_low", false, false, TransferPhase::NoDisplay, false, true, "RTS1"},
                      // The request goes out inside the open, before RTS is raised.
                      OpenCase{"read_dsr_high", false, true, TransferPhase::Receiving, false, false, "S50 W[79] RTS1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProtocolTest, FailedOpenShowsItsCauseAndStaysOff)
{
    view.port = "/dev/ttyNIKDE";
    display.missingPorts.insert("/dev/ttyNIKDE");
    engine.Button_connectClick();
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0], "Chyba: Port /dev/ttyNIKDE neexistuje! Skontrolujte, či je zariadenie "
                                "pripojené, alebo vyberte iný port.");
    EXPECT_EQ(engine.phase(), TransferPhase::Off);
    EXPECT_EQ(engine.state().connectCaption, kCaptionPortOn);
    EXPECT_TRUE(engine.state().comboEnabled);
    EXPECT_EQ(engine.state().labelPort, kLabelPortOff);
}

// A port another holder has open keeps the dialog's "busy" text.
TEST_F(ProtocolTest, PortHeldElsewhereShowsTheBusyMessage)
{
    fakes::FakeSerialPort holder(display);
    holder.setPortName("COM1");
    holder.open();
    engine.Button_connectClick();
    EXPECT_EQ(view.messages, std::vector<std::string>{"Chyba: Port COM1 je obsadený iným programom alebo zariadením! "
                                                      "Skúste prepnúť na iný port!"});
    EXPECT_EQ(engine.phase(), TransferPhase::Off);
}

TEST_F(ProtocolTest, RtsFailureAfterOpenLeavesPortOpenAndNextPressCloses)
{
    display.rtsFails = true;
    engine.Button_connectClick();
    ASSERT_EQ(view.messages, std::vector<std::string>{"Chyba: Port COM1 sa nepodarilo zapnúť (RTS failed)!"});
    EXPECT_TRUE(engine.portOpen());
    EXPECT_TRUE(engine.state().comLed1);
    EXPECT_EQ(engine.state().labelPort, kLabelPortOn);
    EXPECT_EQ(engine.state().connectCaption, kCaptionPortOn);

    display.rtsFails = false;
    engine.Button_connectClick(); // takes the closing path
    EXPECT_FALSE(engine.portOpen());
    EXPECT_EQ(display.opened.size(), 1u);
    EXPECT_EQ(engine.state().labelPort, kLabelPortOff);
    EXPECT_EQ(view.messages.size(), 1u);
}

// ---- A port that goes away by itself ---------------------------------------------------------------

struct LostCase {
    const char* name;
    enum { Ready, AfterWrite, DuringWrite, DuringRead } when;
    const char* status; // the status line once the dust has settled
    TransferPhase phase;
    TransferPhase reopenPhase; // after the next press of Button_connect
};

class PortLostTest : public ProtocolTest, public ::testing::WithParamInterface<LostCase> {};

TEST_P(PortLostTest, DialogGoesBackToZapniPortAndNextPressOpensAnew)
{
    const LostCase& c = GetParam();
    if (c.when == LostCase::DuringRead) {
        openRead();
        display.sendReply(100, 300);
        display.losePort();
        // The read still ends by its time-out step; until then the port button stays off.
        EXPECT_FALSE(engine.state().connectEnabled || engine.state().zavriEnabled);
        clock.advance(kTimeoutMs);
        EXPECT_TRUE(data.citanieHotove);
    } else {
        openWrite();
        if (c.when == LostCase::AfterWrite) {
            engine.Button_nahrajClick();
            display.send({1}); // ComLed3 on
        }
        if (c.when == LostCase::DuringWrite) {
            clock.onSleep = [&](int) {
                if (clock.sleeps.size() == 100)
                    display.losePort();
            };
            EXPECT_THROW(engine.Button_nahrajClick(), SerialError);
            clock.onSleep = nullptr;
        } else {
            display.losePort();
        }
    }

    EXPECT_FALSE(engine.portOpen());
    EXPECT_EQ(engine.phase(), c.phase);
    const TransferState& s = engine.state();
    EXPECT_EQ(s.labelStav, c.status);
    EXPECT_EQ(s.labelStavColour, StatusColour::WindowText);
    EXPECT_EQ(s.connectCaption, kCaptionPortOn);
    EXPECT_TRUE(s.connectEnabled && s.zavriEnabled && s.comboEnabled);
    EXPECT_FALSE(s.nahrajEnabled);
    EXPECT_EQ(s.progressPosition, 0);
    EXPECT_EQ(s.labelPort, kLabelPortOff);
    EXPECT_EQ(s.labelPrip, kLabelDisconnected);
    EXPECT_FALSE(s.comLed1 || s.comLed2 || s.comLed3);
    EXPECT_EQ(view.closed, 0);
    EXPECT_TRUE(view.messages.empty());

    engine.Button_connectClick();
    EXPECT_EQ(display.opened.size(), 2u) << "a new port, not the dead one";
    EXPECT_TRUE(engine.portOpen());
    EXPECT_EQ(engine.phase(), c.reopenPhase);
    EXPECT_EQ(engine.state().connectCaption, kCaptionPortOff);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, PortLostTest,
    ::testing::Values(LostCase{"ready", LostCase::Ready, "", TransferPhase::Off, TransferPhase::Ready},
                      LostCase{"after_write", LostCase::AfterWrite, "", TransferPhase::Off, TransferPhase::Ready},
                      LostCase{"during_write", LostCase::DuringWrite, "", TransferPhase::Off, TransferPhase::Ready},
                      LostCase{"during_read", LostCase::DuringRead, kStatusTimedOut, TransferPhase::TimedOut,
                               TransferPhase::Receiving}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Errors with no entry point to leave by ----------------------------------------------------

TEST_F(ProtocolTest, ErrorInANotificationGoesToTheViewNotToThePort)
{
    data.rezimZapisu = false;
    engine.Button_connectClick();
    display.writeFailsAt = 0; // the "y" of the read request
    EXPECT_NO_THROW(display.setDsr(true));
    EXPECT_EQ(view.errors, std::vector<std::string>{"write failed"});
    EXPECT_TRUE(view.messages.empty());

    // Inside the open the same failure belongs to the open: the port button's message.
    engine.Button_connectClick(); // off
    view.errors.clear();
    display.writes.clear();
    engine.Button_connectClick();
    EXPECT_TRUE(view.errors.empty());
    EXPECT_EQ(view.messages, std::vector<std::string>{"Chyba: Port COM1 sa nepodarilo zapnúť (write failed)!"});
}

// ---- Reading -------------------------------------------------------------------------------------

struct ReceptionCase {
    const char* name;
    std::size_t chunk; // bytes the display hands over per notification
    int notifications; // the receive steps it takes to complete
};

class ReceptionTest : public ProtocolTest, public ::testing::WithParamInterface<ReceptionCase> {};

TEST_P(ReceptionTest, CompletesAtTheLastByteTaking128AtMost)
{
    const ReceptionCase& c = GetParam();
    openRead();
    int steps = 0;
    while (display.pendingReply() > 0) {
        display.sendReply(c.chunk, c.chunk);
        ++steps;
        if (steps == 1)
            EXPECT_EQ(engine.pocitadloPrijatych(), std::min<std::size_t>(c.chunk, 128) + 1);
    }
    while (engine.phase() == TransferPhase::Receiving && steps < 10000) {
        display.notifyRx(); // what is left of the bursts waits for these
        ++steps;
    }
    EXPECT_EQ(steps, c.notifications);
    ASSERT_EQ(engine.phase(), TransferPhase::ReadComplete);
    EXPECT_TRUE(storedEqualsEeprom(kImageBytes));
    EXPECT_EQ(data.precitaneBajty[kImageBytes], 0xA5) << "nothing beyond slot 2048";

    const TransferState& s = engine.state();
    EXPECT_EQ(s.labelStav, kStatusReadOk);
    EXPECT_TRUE(s.connectEnabled && s.zavriEnabled);
    EXPECT_FALSE(s.nahrajEnabled);
    EXPECT_EQ(s.progressPosition, 0);
    EXPECT_EQ(s.progressMax, kImageBytes);
    EXPECT_TRUE(s.comLed3);
    EXPECT_EQ(engine.pocitadloPrijatych(), 1);
    EXPECT_TRUE(precitane.isActive());
    EXPECT_TRUE(chyba.isActive());
    EXPECT_FALSE(data.citanieHotove);
}

INSTANTIATE_TEST_SUITE_P(Chunks, ReceptionTest,
                         ::testing::Values(ReceptionCase{"one_byte", 1, 2048}, ReceptionCase{"bytes_100", 100, 21},
                                           ReceptionCase{"burst_300", 300, 16}, ReceptionCase{"all_at_once", 2048, 16}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProtocolTest, CompletionStepClosesPortAndDialog500msLater)
{
    completeRead();
    journal.clear();
    clock.advance(499);
    EXPECT_EQ(view.closed, 0);
    clock.advance(1);
    EXPECT_EQ(describe(journal), "RTS0");
    EXPECT_FALSE(engine.portOpen());
    EXPECT_EQ(view.closed, 1);
    EXPECT_TRUE(data.citanieHotove);
    EXPECT_TRUE(view.messages.empty());
    EXPECT_FALSE(chyba.isActive());
    const TransferState& s = engine.state();
    EXPECT_EQ(engine.phase(), TransferPhase::Off);
    EXPECT_FALSE(s.comLed1 || s.comLed2 || s.comLed3);
    EXPECT_EQ(s.labelPort, kLabelPortOff);
    EXPECT_EQ(s.labelPrip, kLabelDisconnected);
    EXPECT_EQ(s.connectCaption, kCaptionPortOn);
    EXPECT_TRUE(s.comboEnabled);
    EXPECT_EQ(s.labelStav, "");
}

TEST_F(ProtocolTest, ShortReplyTimesOut5000msAfterRequestKeepingLaterSlots)
{
    openRead();
    const auto requestedAt = clock.nowMs();
    display.sendReply(64, kImageBytes - 1);
    clock.advance(4999 - (clock.nowMs() - requestedAt));
    EXPECT_EQ(engine.phase(), TransferPhase::Receiving);
    clock.advance(1);

    EXPECT_EQ(engine.phase(), TransferPhase::TimedOut);
    EXPECT_TRUE(data.citanieHotove);
    EXPECT_TRUE(storedEqualsEeprom(kImageBytes - 1));
    EXPECT_EQ(data.precitaneBajty[kImageBytes - 1], 0xA5) << "slot 2048 keeps its earlier content";
    EXPECT_FALSE(engine.portOpen());
    EXPECT_EQ(view.closed, 0) << "the dialog stays open";
    const TransferState& s = engine.state();
    EXPECT_EQ(s.labelStav, "zariadenie nekomunikuje, reštartnite ho a skúste znovu");
    EXPECT_TRUE(s.connectEnabled && s.zavriEnabled && s.comboEnabled);
    EXPECT_FALSE(s.nahrajEnabled || s.comLed3);
    EXPECT_EQ(s.connectCaption, kCaptionPortOn);
    EXPECT_EQ(s.progressPosition, 0);

    // Retry: the port opens again and the next DSR rise asks again.
    data.citanieHotove = false;
    display.setDsr(false);
    engine.Button_connectClick();
    display.setDsr(true);
    EXPECT_EQ(display.requests, 2);
    EXPECT_EQ(engine.phase(), TransferPhase::Receiving);
}

TEST_F(ProtocolTest, SecondDsrRiseRequestsAgainFromSlotOneKeepingTheTimeout)
{
    openRead();
    const auto firstRequestAt = clock.nowMs();
    display.sendReply(100, 1000);
    EXPECT_EQ(engine.pocitadloPrijatych(), 1001);

    clock.advance(2000);
    display.setDsr(false);
    EXPECT_EQ(engine.state().labelPrip, kLabelDisconnected);
    display.sendReply(100, 100); // reception goes on without DSR
    EXPECT_EQ(engine.pocitadloPrijatych(), 1101);

    std::fill(display.eeprom.begin(), display.eeprom.begin() + kImageBytes, 0x3C);
    display.setDsr(true);
    EXPECT_EQ(display.requests, 2);
    EXPECT_EQ(engine.pocitadloPrijatych(), 1);
    display.sendReply(100, 300);
    EXPECT_EQ(data.precitaneBajty[0], 0x3C);
    EXPECT_EQ(data.precitaneBajty[299], 0x3C);
    EXPECT_EQ(data.precitaneBajty[300], static_cast<std::uint8_t>(255 - 300 * 5)) << "from the first reply";

    clock.advance(firstRequestAt + 4999 - clock.nowMs());
    EXPECT_EQ(engine.phase(), TransferPhase::Receiving);
    clock.advance(1);
    EXPECT_EQ(engine.phase(), TransferPhase::TimedOut);
    EXPECT_EQ(chyba.starts, 1);
}

// The port announces a burst once. When that announcement has to wait for a running handler
// (here the second request, answered while it still runs), the engine reads on by itself, 128 at
// a time.
TEST_F(ProtocolTest, BurstThatWaitedForAHandlerIsReadToItsEnd)
{
    openRead();
    display.setDsr(false);
    display.onRequest = [&] { display.sendReply(300, 300); }; // one notification for 300 bytes
    view.progress.clear();
    display.setDsr(true);

    EXPECT_EQ(display.requests, 2);
    EXPECT_EQ(engine.pocitadloPrijatych(), 301);
    EXPECT_TRUE(storedEqualsEeprom(300));
    EXPECT_EQ(view.progress, (std::vector<int>{0, 129, 257, 301})) << "range 0..2048 first, then 128 a step";
}

// A display that lowers and raises DSR while its first reply is still coming: what arrives in
// the pause before the second "y" belongs to the first reply and is dropped.
TEST_F(ProtocolTest, BytesBeforeASecondRequestAreNotStored)
{
    openRead();
    display.sendReply(100, 1000);
    display.setDsr(false);
    std::fill(display.eeprom.begin(), display.eeprom.begin() + kImageBytes, 0x3C);
    clock.onSleep = [&](int ms) {
        if (ms == kPauseBeforeRequest)
            display.sendReply(100, 300); // more of the first reply, in the pause
    };
    display.setDsr(true);
    clock.onSleep = nullptr;
    EXPECT_EQ(display.requests, 2);
    EXPECT_EQ(engine.pocitadloPrijatych(), 1) << "nothing of the first reply counts";

    receiveAll();
    EXPECT_TRUE(storedEqualsEeprom(kImageBytes));
    EXPECT_EQ(engine.bytesAfterReply(), 0u);
}

// A display that drops and raises DSR in the 500 ms after its complete reply is not asked again;
// whatever it sends then does not touch the reply, which the completion step reports.
TEST_F(ProtocolTest, DsrBounceAfterCompleteReplyKeepsTheReply)
{
    completeRead();
    display.setDsr(false);
    display.setDsr(true);
    EXPECT_EQ(display.requests, 1) << "no second \"y\"";
    EXPECT_EQ(engine.phase(), TransferPhase::ReadComplete);
    display.send(std::vector<std::uint8_t>(kImageBytes, 0x3C));
    while (display.openPort()->waiting() > 0)
        display.notifyRx();

    clock.advance(kCompletionMs);
    EXPECT_EQ(view.closed, 1);
    EXPECT_TRUE(data.citanieHotove);
    EXPECT_TRUE(storedEqualsEeprom(kImageBytes));
}

struct UnaskedCase {
    const char* name;
    bool write; // the dialog is shown for a write (display present), else for a read before DSR
};

class UnaskedBytesTest : public ProtocolTest, public ::testing::WithParamInterface<UnaskedCase> {};

// Bytes that no "y" asked for (before the display raised DSR, or in the direction of a write) are
// dropped: 2048 of them complete no read and close no dialog.
TEST_P(UnaskedBytesTest, AreNotStored)
{
    const UnaskedCase& c = GetParam();
    if (c.write) {
        openWrite();
    } else {
        engine.Button_connectClick();
        ASSERT_EQ(engine.phase(), TransferPhase::NoDisplay);
    }
    const TransferPhase before = engine.phase();
    display.send(std::vector<std::uint8_t>(kImageBytes, 0x3C));
    while (display.openPort()->waiting() > 0)
        display.notifyRx();
    EXPECT_TRUE(engine.state().comLed3);
    EXPECT_EQ(engine.phase(), before);
    EXPECT_EQ(engine.pocitadloPrijatych(), 1);
    EXPECT_EQ(data.precitaneBajty[0], 0xA5);
    EXPECT_EQ(data.precitaneBajty[kImageBytes - 1], 0xA5);
    clock.advance(kCompletionMs);
    EXPECT_EQ(view.closed, 0);
    EXPECT_FALSE(data.citanieHotove);

    if (!c.write) { // the read asked for afterwards stores its reply from slot 1
        display.setDsr(true);
        ASSERT_EQ(display.requests, 1);
        receiveAll();
        EXPECT_TRUE(storedEqualsEeprom(kImageBytes));
    } else { // and the write goes on as ever
        engine.Button_nahrajClick();
        EXPECT_EQ(engine.phase(), TransferPhase::Done);
        EXPECT_EQ(view.closed, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Directions, UnaskedBytesTest,
                         ::testing::Values(UnaskedCase{"read_before_request", false}, UnaskedCase{"write", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The port of a complete read goes away and is switched on again within 500 ms: the old read's
// completion step must not end the new read.
TEST_F(ProtocolTest, NewRequestCancelsTheCompletionStepOfALostPortsRead)
{
    completeRead();
    display.losePort();
    clock.advance(100);
    data.citanieHotove = false;
    engine.Button_connectClick(); // the display still holds DSR: the open asks at once
    ASSERT_EQ(display.requests, 2);
    display.sendReply(100, 300);

    clock.advance(kCompletionMs);
    EXPECT_EQ(engine.phase(), TransferPhase::Receiving);
    EXPECT_TRUE(engine.portOpen());
    EXPECT_EQ(view.closed, 0);
    EXPECT_FALSE(data.citanieHotove);
    display.sendReply(kImageBytes);
    while (engine.phase() == TransferPhase::Receiving)
        display.notifyRx();
    EXPECT_EQ(engine.phase(), TransferPhase::ReadComplete);
    EXPECT_TRUE(storedEqualsEeprom(kImageBytes));
}

// Far more than a reply waits when the request goes out (a chatty line): all of it is dropped,
// and the reply is stored from its first byte.
TEST_F(ProtocolTest, EverythingWaitingBeforeARequestIsDropped)
{
    data.rezimZapisu = false;
    engine.Button_connectClick();
    clock.onSleep = [&](int ms) {
        if (ms == kPauseBeforeRequest)
            display.send(std::vector<std::uint8_t>(5 * kImageBytes, 0x3C));
    };
    display.setDsr(true);
    clock.onSleep = nullptr;
    ASSERT_EQ(display.requests, 1);
    EXPECT_EQ(display.openPort()->waiting(), 0u);
    EXPECT_EQ(engine.pocitadloPrijatych(), 1);

    receiveAll();
    EXPECT_TRUE(storedEqualsEeprom(kImageBytes));
    EXPECT_EQ(engine.bytesAfterReply(), 0u);
}

struct SurplusCase {
    const char* name;
    std::size_t chunk; // the reply's pieces
    std::size_t extra; // bytes the display sends after its reply
    bool inOneBurst;   // the surplus comes in the same burst as the reply's end
};

class SurplusTest : public ProtocolTest, public ::testing::WithParamInterface<SurplusCase> {};

// Bytes after the 2048th (stray bytes, the reply sent twice) never overwrite the reply; they are
// counted for the user.
TEST_P(SurplusTest, BytesAfterTheReplyAreCountedNotStored)
{
    const SurplusCase& c = GetParam();
    openRead();
    std::vector<std::uint8_t> surplus(c.extra);
    for (std::size_t i = 0; i < c.extra; ++i)
        surplus[i] = static_cast<std::uint8_t>(0x40 + i);
    if (c.inOneBurst) {
        std::vector<std::uint8_t> all(display.eeprom.begin(), display.eeprom.begin() + kImageBytes);
        all.insert(all.end(), surplus.begin(), surplus.end());
        display.send(all);
        while (engine.phase() == TransferPhase::Receiving || display.openPort()->waiting() > 0)
            display.notifyRx();
    } else {
        display.sendReply(c.chunk);
        while (engine.phase() == TransferPhase::Receiving)
            display.notifyRx();
        for (std::size_t at = 0; at < c.extra; at += c.chunk)
            display.send({surplus.begin() + at, surplus.begin() + std::min(c.extra, at + c.chunk)});
    }
    ASSERT_EQ(engine.phase(), TransferPhase::ReadComplete);
    EXPECT_TRUE(storedEqualsEeprom(kImageBytes));
    EXPECT_EQ(engine.bytesAfterReply(), c.extra);

    clock.advance(kCompletionMs);
    EXPECT_EQ(view.closed, 1);
    EXPECT_TRUE(storedEqualsEeprom(kImageBytes)) << "the completed read keeps the reply";
}

INSTANTIATE_TEST_SUITE_P(Replies, SurplusTest,
                         ::testing::Values(SurplusCase{"stray_100", 64, 100, false},
                                           SurplusCase{"reply_twice", 128, 2048, false},
                                           SurplusCase{"tail_in_last_burst", 0, 50, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The count of a surplus belongs to its read: once the port is switched on anew (the dialog
// shown for a write), received characters light the lamp and are neither stored nor counted.
TEST_F(ProtocolTest, SurplusEndsWithTheReadsPort)
{
    completeRead();
    display.send({1, 2, 3});
    EXPECT_EQ(engine.bytesAfterReply(), 3u);
    clock.advance(kCompletionMs);
    ASSERT_FALSE(engine.portOpen());

    data.rezimZapisu = true;
    display.setDsr(false);
    engine.Button_connectClick();
    display.send({9, 8, 7});
    EXPECT_TRUE(engine.state().comLed3);
    EXPECT_EQ(engine.pocitadloPrijatych(), 1);
    EXPECT_EQ(engine.bytesAfterReply(), 3u);
    EXPECT_TRUE(storedEqualsEeprom(kImageBytes)) << "the read's reply stays";
}

// ---- Clicks while a handler runs -------------------------------------------------------------

struct ClickCase {
    const char* name;
    bool format;
    void (TransferEngine::*click)();
};

class ClickDuringTransmissionTest : public ProtocolTest, public ::testing::WithParamInterface<ClickCase> {};

// The buttons are greyed during a transmission; a click that still reaches the engine then (the
// event loop runs during the pauses) is dropped, not carried out after the last frame.
TEST_P(ClickDuringTransmissionTest, ChangesNothing)
{
    const ClickCase& c = GetParam();
    openWrite(c.format);
    clock.onSleep = [&](int) {
        if (clock.sleeps.size() == 100)
            (engine.*c.click)();
    };
    engine.Button_nahrajClick();
    clock.onSleep = nullptr;

    EXPECT_EQ(display.framesTaken, c.format ? kFormatFrames : kWriteFrames) << "one transmission only";
    EXPECT_TRUE(engine.portOpen());
    EXPECT_EQ(view.closed, 0);
    EXPECT_EQ(engine.phase(), TransferPhase::Done);
    EXPECT_EQ(engine.state().labelStav, kStatusDone);
}

INSTANTIATE_TEST_SUITE_P(Clicks, ClickDuringTransmissionTest,
                         ::testing::Values(ClickCase{"write_nahraj", false, &TransferEngine::Button_nahrajClick},
                                           ClickCase{"format_nahraj", true, &TransferEngine::Button_nahrajClick},
                                           ClickCase{"write_zavri", false, &TransferEngine::Button_zavriClick},
                                           ClickCase{"write_connect", false, &TransferEngine::Button_connectClick}),
                         [](const auto& info) { return std::string(info.param.name); });

// Port notifications and timer ticks keep their queued order: the pause before a request still
// hands on a DSR drop after it.
TEST_F(ProtocolTest, ClickInThePauseBeforeARequestIsDroppedNotificationsAreNot)
{
    data.rezimZapisu = false;
    engine.Button_connectClick();
    clock.onSleep = [&](int ms) {
        if (ms == kPauseBeforeRequest) {
            engine.Button_zavriClick();
            display.setDsr(false);
        }
    };
    display.setDsr(true);
    EXPECT_EQ(view.closed, 0);
    EXPECT_TRUE(engine.portOpen());
    EXPECT_EQ(engine.state().labelPrip, kLabelDisconnected);
}

TEST_F(ProtocolTest, CharactersAfterTransmissionLightTheLampOnlyUntilReopened)
{
    openWrite(true);
    engine.Button_nahrajClick();
    display.send({9, 8, 7});
    EXPECT_TRUE(engine.state().comLed3);
    EXPECT_EQ(engine.pocitadloPrijatych(), 1);
    EXPECT_EQ(data.precitaneBajty[0], 0xA5);
    EXPECT_EQ(engine.state().progressPosition, 0);

    engine.Button_connectClick(); // off
    EXPECT_FALSE(engine.state().comLed3);
    engine.Button_connectClick(); // on again: odosielanie cleared
    EXPECT_FALSE(engine.odosielanie());
    display.send({9, 8, 7});
    EXPECT_TRUE(engine.state().comLed3);
    EXPECT_EQ(engine.pocitadloPrijatych(), 1) << "no read asked for them";
    EXPECT_EQ(data.precitaneBajty[2], 0xA5);
}

// ---- The completion and time-out steps when the port misbehaves or the user was quicker ----

struct ClosedEarlyCase {
    const char* name;
    bool zavri; // Button_zavri, else Button_connect
};

class ClosedEarlyTest : public ProtocolTest, public ::testing::WithParamInterface<ClosedEarlyCase> {};

TEST_P(ClosedEarlyTest, UserClosingWithin500msKeepsTheReadAndNoStepRunsLater)
{
    completeRead();
    clock.advance(200);
    if (GetParam().zavri)
        engine.Button_zavriClick();
    else
        engine.Button_connectClick();
    EXPECT_FALSE(engine.portOpen());
    EXPECT_TRUE(data.citanieHotove);
    EXPECT_FALSE(precitane.isActive() || chyba.isActive());
    EXPECT_FALSE(engine.state().comLed3);

    clock.advance(10000);
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(view.closed, GetParam().zavri ? 1 : 0);
    EXPECT_EQ(engine.phase(), TransferPhase::Off);
    EXPECT_EQ(engine.state().labelStav, "");
}

INSTANTIATE_TEST_SUITE_P(Buttons, ClosedEarlyTest,
                         ::testing::Values(ClosedEarlyCase{"zavri", true}, ClosedEarlyCase{"connect", false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct StoppedPortCase {
    const char* name;
    bool complete; // completion step, else time-out step
    bool rts;      // lowering RTS fails, else closing fails
};

class StoppedPortTest : public ProtocolTest, public ::testing::WithParamInterface<StoppedPortCase> {};

TEST_P(StoppedPortTest, ShowsStoppedMessageAndGoesOn)
{
    const StoppedPortCase& c = GetParam();
    if (c.complete)
        completeRead();
    else
        openRead();
    (c.rts ? display.rtsFails : display.closeFails) = true;
    clock.advance(c.complete ? 500 : 5000);

    EXPECT_EQ(view.messages, std::vector<std::string>{"Chyba: Port COM1 prestal reagovať"});
    EXPECT_TRUE(data.citanieHotove);
    EXPECT_TRUE(engine.portOpen()) << "the port could not be closed";
    EXPECT_EQ(view.closed, c.complete ? 1 : 0);
    EXPECT_EQ(engine.state().labelStav, c.complete ? "" : kStatusTimedOut);
    EXPECT_TRUE(engine.state().connectEnabled && engine.state().zavriEnabled);
}

INSTANTIATE_TEST_SUITE_P(Steps, StoppedPortTest,
                         ::testing::Values(StoppedPortCase{"completion_rts", true, true},
                                           StoppedPortCase{"completion_close", true, false},
                                           StoppedPortCase{"timeout_rts", false, true},
                                           StoppedPortCase{"timeout_close", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProtocolTest, TimeoutBetweenCompletionAndItsStepDoesNoHarm)
{
    openRead();
    clock.advance(4800 - 1);
    receiveAll();
    clock.advance(1000);
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(view.closed, 1);
    EXPECT_TRUE(data.citanieHotove);
    EXPECT_TRUE(storedEqualsEeprom(kImageBytes));
    EXPECT_FALSE(engine.portOpen());
    EXPECT_FALSE(precitane.isActive() || chyba.isActive());
}

} // namespace
