// The raw terminal mode built from the line framing.
#include "platform/posix/terminal_mode.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

// A terminal as a login shell leaves it: cooked, echoing, translating, checking parity.
termios CookedMode() {
  // Value-initialised, so that two calls give equal modes; the refusal test compares with a fresh
  // one.
  termios mode{};
  // Starts with flags set that the tests expect cleared: from a zeroed mode those checks would
  // pass even if MakeLineMode cleared nothing.
  mode.c_iflag = ICRNL | IXON | IXANY | INPCK | PARMRK | ISTRIP | BRKINT | IGNPAR | IMAXBEL;
  mode.c_oflag = OPOST | ONLCR;
  mode.c_lflag = ICANON | ECHO | ECHOE | ISIG | IEXTEN;
  // Leftovers of these show in the rows: PARODD in the 'E' row, CS7 in the CS5 row, CRTSCTS
  // wherever handshaking is 0 or 1.
  mode.c_cflag = CS7 | CRTSCTS | PARODD | HUPCL;
  mode.c_cc[VMIN] = 0;
  mode.c_cc[VTIME] = 5;
  // A speed that no row asks for, so a speed left unset is noticed.
  cfsetispeed(&mode, B38400);
  cfsetospeed(&mode, B38400);
  return mode;
}

// One framing and the bits it must give. By the rows, handshaking 0 is none, 1 is XON/XOFF, 2 is
// RTS/CTS and 3 is both.
struct ModeCase {
  LineSettings line;
  int handshaking;
  speed_t speed;
  tcflag_t size;
  tcflag_t parity;  // the PARENB, PARODD and CMSPAR bits expected
  bool twoStops;
  bool rtsCts;
  bool xonXoff;
};

TEST(LineSettingsTest, MakesRawModeWithTheFraming) {
  // Mark and space parity are odd and even parity with CMSPAR added, so 'M' has PARODD and 'S'
  // does not.
  const ModeCase cases[] = {
      {{9600, 'E', 8, 1}, 0, B9600, CS8, PARENB, false, false, false},
      {{19200, 'O', 7, 2}, 3, B19200, CS7, PARENB | PARODD, true, true, true},
      {{1200, 'M', 8, 1}, 2, B1200, CS8, PARENB | PARODD | CMSPAR, false, true, false},
      {{4800, 'S', 5, 1}, 1, B4800, CS5, PARENB | CMSPAR, false, false, true},
      {{110, 'N', 6, 2}, 0, B110, CS6, 0, true, false, false},
  };
  for (const ModeCase& c : cases) {
    termios mode = CookedMode();
    std::string error;
    ASSERT_TRUE(MakeLineMode(c.line, c.handshaking, &mode, &error)) << error;
    const std::string which = std::to_string(c.line.baud) + c.line.parity;
    EXPECT_EQ(cfgetispeed(&mode), c.speed) << which;
    EXPECT_EQ(cfgetospeed(&mode), c.speed) << which;
    EXPECT_EQ(mode.c_cflag & CSIZE, c.size) << which;
    EXPECT_EQ(mode.c_cflag & (PARENB | PARODD | CMSPAR), c.parity) << which;
    EXPECT_EQ((mode.c_cflag & CSTOPB) != 0, c.twoStops) << which;
    EXPECT_EQ((mode.c_cflag & CRTSCTS) != 0, c.rtsCts) << which;
    EXPECT_EQ((mode.c_iflag & IXON) != 0, c.xonXoff) << which;
    EXPECT_EQ((mode.c_iflag & IXOFF) != 0, c.xonXoff) << which;
    EXPECT_EQ(mode.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL)) << which;
    // Raw whatever the framing: a byte with a parity error is neither zeroed nor marked.
    EXPECT_EQ(mode.c_iflag & (INPCK | PARMRK | IGNPAR | ISTRIP | ICRNL | IXANY | BRKINT), 0u)
        << which;
    // With BRKINT and PARMRK clear, a break would be read as a zero byte if IGNBRK were not set.
    EXPECT_TRUE(mode.c_iflag & IGNBRK) << which;
    EXPECT_EQ(mode.c_oflag & OPOST, 0u) << which;
    EXPECT_EQ(mode.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u) << which;
    // VMIN 1 with VTIME 0 makes a blocking read wait for the first byte, with no timeout.
    EXPECT_EQ(mode.c_cc[VMIN], 1) << which;
    EXPECT_EQ(mode.c_cc[VTIME], 0) << which;
  }
}

TEST(LineSettingsTest, RefusesWhatItCannotExpressWithoutTouchingTheMode) {
  // 4 and -1 lie just outside the handshaking values 0 to 3, and 9601 is one off a standard speed.
  const struct {
    LineSettings line;
    int handshaking;
  } cases[] = {{{9600, 'E', 8, 1}, 4}, {{9600, 'E', 8, 1}, -1}, {{9601, 'E', 8, 1}, 0}};
  for (const auto& c : cases) {
    termios mode = CookedMode();
    std::string error;
    EXPECT_FALSE(MakeLineMode(c.line, c.handshaking, &mode, &error));
    EXPECT_FALSE(error.empty());
    // A mode half built before the refusal would show here, as raw mode clears ICANON and ECHO.
    EXPECT_EQ(mode.c_lflag, CookedMode().c_lflag);
    EXPECT_EQ(mode.c_cflag, CookedMode().c_cflag);
  }
}

}  // namespace
}  // namespace kelvane
