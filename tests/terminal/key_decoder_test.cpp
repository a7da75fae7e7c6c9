/*
 * Feeds a KeyDecoder the bytes a terminal sends and checks that it gives the keystrokes of a PC
 * keyboard. The tables of byte strings and expected events run through FeedInPieces, which makes a
 * new decoder, feeds the bytes cut at given places and lets the Esc timeout pass. Two tests take
 * the expected events from PcKeystroke instead of writing them out, which holds terminal keys and
 * window keys to one table. The tests of timing and of replies drive a decoder by hand, because
 * they depend on the time given or on state kept between calls. Times are nanosecond counts passed
 * in, so nothing here waits on a real clock.
 */
#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/pc_keys.h"

namespace vif {

// Readable failures: "13", "ext 0x48", "break".
inline void PrintTo(const KeyEvent& e, std::ostream* os) {
  // The longest text, "ext 0x48", takes 8 characters and a terminating NUL, and snprintf would cut
  // anything longer instead of running past the end.
  char text[16];
  // The break flag is tested before the key, so a Ctrl-Break prints as "break" whatever code or
  // scan it carries.
  if (e.ctrl_break) std::snprintf(text, sizeof text, "break");
  else if (e.key.extended()) std::snprintf(text, sizeof text, "ext 0x%02X", e.key.scan);
  else std::snprintf(text, sizeof text, "%d", e.key.code);
  *os << text;
}

namespace {

using Events = std::vector<KeyEvent>;

// The decoder's times are in nanoseconds; this is one millisecond, kept in 64 bits so that
// products such as an hour, 3'600'000 * kMs, do not overflow.
constexpr std::uint64_t kMs = 1'000'000;

// Taking an int lets the tables pass both character literals and code page 437 values above 0x7F,
// such as C(0xDB), without a narrowing error at each use.
KeyEvent C(int code) { return KeyEvent::Code(static_cast<std::uint8_t>(code)); }
KeyEvent X(int scan) { return KeyEvent::Extended(static_cast<std::uint8_t>(scan)); }
// A keystroke of a key that is no text: its code and the key's scan code.
KeyEvent K(int code, int scan) { return {false, {static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(scan)}}; }
// These carry a scan code beside the character code, so they are not the same as C(13) or C(27):
// an Enter that arrived without its scan code would fail the comparison.
const KeyEvent kEnter = K(13, 0x1C), kEscKey = K(27, 0x01), kBackspace = K(8, 0x0E), kTab = K(9, 0x0F);
const KeyEvent kBreak = KeyEvent::Break();
// Extended keys have no character and are told apart by scan code alone. Held modifiers choose
// another scan code: Up is 0x48, but Ctrl-Up is 0x8D.
const KeyEvent kUp = X(0x48), kDown = X(0x50), kRight = X(0x4D), kLeft = X(0x4B);
const KeyEvent kHome = X(0x47), kEnd = X(0x4F), kPgUp = X(0x49), kPgDn = X(0x51);
const KeyEvent kIns = X(0x52), kDel = X(0x53);
// F1 to F10 run without a gap from 0x3B to 0x44, while F11 and F12 stand apart at 0x85 and 0x86,
// so a scan code cannot be worked out from the key's number across the whole row.
const KeyEvent kF1 = X(0x3B), kF2 = X(0x3C), kF3 = X(0x3D), kF4 = X(0x3E), kF5 = X(0x3F);
const KeyEvent kF6 = X(0x40), kF7 = X(0x41), kF8 = X(0x42), kF9 = X(0x43), kF10 = X(0x44);
const KeyEvent kF11 = X(0x85), kF12 = X(0x86);

// One row of the table: the bytes go in, and exactly these events must come out in this order. An
// empty event list means the bytes must be swallowed without a trace.
struct Transition {
  const char* what;
  // A std::string can hold a NUL, but a literal with one needs its length given, as in the row for
  // NUL and Ctrl-\, or it would end at the first byte. Literals are also split, as in "\x1B" "a",
  // because a hex escape takes in every hex digit after it: "\x1Ba" would be one escape, not Esc
  // and a letter.
  std::string bytes;
  Events keys;
};

// What the terminal sends, and the PC keys it stands for. A trailing lone Esc
// is settled by its timeout after the bytes.
const Transition kTransitions[] = {
    // Text
    {"printable ASCII as itself", " azAZ09~", {C(' '), C('a'), C('z'), C('A'), C('Z'), C('0'), C('9'), C('~')}},
    {"UTF-8 to code page 437", "\xC3\xA9\xC2\xA1\xE2\x96\x88\xE2\x96\x91", {C(0x82), C(0xAD), C(0xDB), C(0xB0)}},
    {"four-byte UTF-8 and characters PCs lack are ignored", "a\xF0\x9F\x98\x80\xE2\x82\xAC" "b", {C('a'), C('b')}},
    {"invalid UTF-8 is dropped, the text after it kept", "\x80" "a\xC3" "b\xFF" "c\xC3\xC3\xA9", {C('a'), C('b'), C('c'), C(0x82)}},
    {"a character cut short by an Enter", "\xE2\x96\r", {kEnter}},

    // Control keys
    {"Enter as CR", "\r", {kEnter}},
    {"Enter as LF", "\n", {kEnter}},
    {"CR LF is one Enter", "\r\n", {kEnter}},
    {"CR CR and LF LF are two each", "\r\r\n\n", {kEnter, kEnter, kEnter}},
    {"LF CR are two", "\n\r", {kEnter, kEnter}},
    {"Backspace as DEL and as BS", "\x7F\x08", {kBackspace, kBackspace}},
    {"Tab", "\t", {kTab}},
    {"Ctrl-A..Z but Ctrl-C", "\x01\x02\x04\x0B\x0C\x0E\x11\x18\x1A",
     {K(1, 0x1E), K(2, 0x30), K(4, 0x20), K(11, 0x25), K(12, 0x26), K(14, 0x31), K(17, 0x10), K(24, 0x2D), K(26, 0x2C)}},
    {"Ctrl-C is Ctrl-Break", "a\x03" "b", {C('a'), kBreak, C('b')}},
    {"NUL and Ctrl-\\ ] ^ _ are the PC's Ctrl-2 \\ ] 6 -", std::string("\x00\x1C\x1D\x1E\x1F" "a", 6),
     {X(0x03), K(0x1C, 0x2B), K(0x1D, 0x1B), K(0x1E, 0x07), K(0x1F, 0x0C), C('a')}},

    // Esc and Alt
    {"lone Esc after its timeout", "\x1B", {kEscKey}},
    {"Esc Esc: the first at once", "\x1B\x1B", {kEscKey, kEscKey}},
    {"Esc before an arrow", "\x1B\x1B[A", {kEscKey, kUp}},
    {"Alt with a letter is the PC's Alt keystroke", "\x1B" "a" "b", {X(0x1E), C('b')}},
    {"Alt with punctuation is dropped: which key made it is the layout's", "\x1B" "," "b", {C('b')}},
    {"Alt with a character beyond ASCII is dropped", "\x1B\xC3\xA9\xC3\xA9", {C(0x82)}},
    {"Esc then a control key", "\x1B\r\x1B\x03", {kEscKey, kEnter, kEscKey, kBreak}},

    // Cursor and editing keys
    {"CSI arrows", "\x1B[A\x1B[B\x1B[C\x1B[D", {kUp, kDown, kRight, kLeft}},
    {"SS3 arrows", "\x1BOA\x1BOB\x1BOC\x1BOD", {kUp, kDown, kRight, kLeft}},
    {"modified arrows", "\x1B[1;5A\x1B[1;2B\x1B[1;3C\x1B[1;8D\x1BO5A", {X(0x8D), kDown, X(0x9D), X(0x9B), X(0x8D)}},
    {"Home and End, letter forms", "\x1B[H\x1B[F\x1BOH\x1BOF\x1B[1;5H", {kHome, kEnd, kHome, kEnd, X(0x77)}},
    {"Home and End, tilde forms", "\x1B[1~\x1B[7~\x1B[4~\x1B[8~", {kHome, kHome, kEnd, kEnd}},
    {"Insert Delete PgUp PgDn", "\x1B[2~\x1B[3~\x1B[5~\x1B[6~\x1B[3;5~", {kIns, kDel, kPgUp, kPgDn, X(0x93)}},
    {"Shift-Tab", "\x1B[Z", {X(0x0F)}},
    {"keypad in application mode", "\x1BOM\x1BOp\x1BOy\x1BOj\x1BOk\x1BOm\x1BOn\x1BOo", {kEnter, C('0'), C('9'), K('*', 0x37), K('+', 0x4E), K('-', 0x4A), C('.'), K('/', 0x35)}},

    // Function keys
    {"F1-F4 as SS3", "\x1BOP\x1BOQ\x1BOR\x1BOS", {kF1, kF2, kF3, kF4}},
    {"F1-F4 as CSI tilde", "\x1B[11~\x1B[12~\x1B[13~\x1B[14~", {kF1, kF2, kF3, kF4}},
    {"F1-F4 modified", "\x1B[1;2P\x1B[1;5Q\x1B[1;5R\x1B[1;16R\x1B[1;3S", {X(0x54), X(0x5F), X(0x60), X(0x6A), X(0x6B)}},
    {"F5-F12", "\x1B[15~\x1B[17~\x1B[18~\x1B[19~\x1B[20~\x1B[21~\x1B[23~\x1B[24~",
     {kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12}},
    {"F5-F12 modified", "\x1B[15;2~\x1B[24;5~", {X(0x58), X(0x8A)}},
    {"Linux console F1-F5", "\x1B[[A\x1B[[B\x1B[[C\x1B[[D\x1B[[E\x1B[[Z" "a", {kF1, kF2, kF3, kF4, kF5, C('a')}},

    // Terminal replies are never keys
    {"cursor position reports", "\x1B[24;80R\x1B[1;1R\x1B[1;17R\x1B[5;1R" "a", {C('a')}},
    {"device attributes", "\x1B[?62;22c\x1B[>1;4000;0c" "a", {C('a')}},
    {"mode report", "\x1B[?2026;2$y" "a", {C('a')}},
    {"OSC reply ended by BEL", "\x1B]11;rgb:0000/0000/0000\x07" "a", {C('a')}},
    {"OSC reply ended by ST", "\x1B]4;1;rgb:cdcd/0000/0000\x1B\\" "a", {C('a')}},
    {"DCS reply", "\x1BP>|xterm(390)\x1B\\" "a", {C('a')}},
    {"focus in and out", "\x1B[I\x1B[O" "a", {C('a')}},
    {"bracketed paste: the markers go, the text stays", "\x1B[200~hi\r\n\x1B[201~", {C('h'), C('i'), kEnter}},
    {"unknown sequences dropped whole", "\x1B[99~\x1B[5n\x1B[12;3u\x1BOz\x1B[?1;2c\x1B[2$x" "a", {C('a')}},

    // Sequences cut short or run on
    {"an Esc inside a sequence begins a new one", "\x1B[1;\x1B[B", {kDown}},
    {"a control key inside a sequence ends it and counts", "\x1B[1;5\r\x1BO\x03", {kEnter, kBreak}},
    {"a control key inside an OSC ends it and counts", "\x1B]11;rgb:00\r", {kEnter}},
    {"an OSC cut short by a new sequence", "\x1B]11;rgb:00\x1B[A", {kUp}},
    {"non-ASCII inside a CSI ends it", "\x1B[1\xC3\xA9", {C(0x82)}},
    {"an overlong CSI is dropped whole",
     "\x1B[" + std::string(70, '1') + "A" "b", {C('b')}},
    {"the longest CSI still counts", "\x1B[" + std::string(61, '1') + "A", {kUp}},
    {"the first CSI too long is dropped", "\x1B[" + std::string(62, '1') + "A", {}},
    {"an overlong OSC is dropped whole", "\x1B]" + std::string(200, 'x') + "\x07" "b", {C('b')}},
};

// Runs one byte string through a new decoder and returns its events. The cuts are offsets into the
// bytes and must be in ascending order; with none, everything goes in by a single Feed. They are
// taken by value because the end of the string is added to them.
Events FeedInPieces(const std::string& bytes, std::vector<std::size_t> cuts) {
  KeyDecoder d;
  Events out;
  std::size_t from = 0;
  // The end counts as a last cut, so the loop also feeds what follows the final given one. For
  // "\x1B[A" with a cut at 1 the pieces are "\x1B" and "[A".
  cuts.push_back(bytes.size());
  for (std::size_t cut : cuts) {
    // Every piece has the same time, so no Esc timeout can run out between two pieces. A cut
    // straight after an Esc must therefore still give the whole sequence and not an Esc key.
    d.Feed(std::string_view(bytes).substr(from, cut - from), 1 * kMs, out);
    from = cut;
  }
  // The clock moves on by exactly the timeout, which is enough to turn a trailing lone Esc into a
  // key. Without this step a row such as "\x1B" would give no events.
  d.Tick(1 * kMs + KeyDecoder::kEscTimeoutNs, out);
  // Once the timeout has passed nothing may be left waiting on the clock. A failure here is
  // recorded but does not stop the run, so the caller still compares the events.
  EXPECT_EQ(d.deadline_ns(), std::nullopt);
  return out;
}

// The events must not depend on how the bytes are grouped, so each row runs whole, once for every
// single split, and one byte at a time. This is what catches state lost between two Feeds, in the
// middle of a UTF-8 character, a CR LF pair or an escape sequence.
TEST(KeyDecoder, EveryTransitionWholeSplitAndByteByByte) {
  for (const Transition& t : kTransitions) {
    SCOPED_TRACE(t.what);
    EXPECT_EQ(FeedInPieces(t.bytes, {}), t.keys);
    // The terminal's bytes may arrive in any number of reads.
    for (std::size_t cut = 1; cut < t.bytes.size(); ++cut) {
      // The place of the split goes into the failure message, since the row's name alone would not
      // tell which of up to some two hundred runs failed.
      SCOPED_TRACE("split at " + std::to_string(cut));
      // An ASSERT leaves the whole test at the first wrong split, which keeps one broken long row
      // from printing a failure for each of its bytes. The rows after it are then not run.
      ASSERT_EQ(FeedInPieces(t.bytes, {cut}), t.keys);
    }
    // A cut before every byte but the first: three bytes give the cuts 1 and 2, hence three pieces
    // of one byte. A row of a single byte has no cuts and repeats the whole run.
    std::vector<std::size_t> every;
    for (std::size_t i = 1; i < t.bytes.size(); ++i) every.push_back(i);
    EXPECT_EQ(FeedInPieces(t.bytes, every), t.keys);
  }
}

// What real terminals send for their keys (their default modes, and the
// application modes a program may leave them in), and the PC keystroke each
// stands for.
struct TerminalKey {
  // The terminal and key names serve the failure message alone; the decoder is not told which
  // terminal it reads from, so the same bytes must mean the same key in every row.
  const char* terminal;
  const char* key;
  std::string bytes;
  Events keys;
};

// Terminals differ in the bytes for one key: Home is "\x1B[H" from xterm, "\x1B[1~" from tmux and
// "\x1B[7~" from rxvt, and each must give kHome. Rows with no events are bytes that stand for no
// PC keystroke, such as focus reports and the markers of an empty paste.
const TerminalKey kRealTerminals[] = {
    {"xterm", "Up", "\x1B[A", {kUp}},
    {"xterm", "Up, application cursor keys", "\x1BOA", {kUp}},
    {"xterm", "Ctrl-Left", "\x1B[1;5D", {X(0x73)}},
    {"xterm", "Home", "\x1B[H", {kHome}},
    {"xterm", "End, application mode", "\x1BOF", {kEnd}},
    {"xterm", "Insert", "\x1B[2~", {kIns}},
    {"xterm", "Delete", "\x1B[3~", {kDel}},
    {"xterm", "Page Up", "\x1B[5~", {kPgUp}},
    {"xterm", "F1", "\x1BOP", {kF1}},
    {"xterm", "F3", "\x1BOR", {kF3}},
    {"xterm", "Shift-F1", "\x1B[1;2P", {X(0x54)}},
    {"xterm", "Ctrl-F3", "\x1B[1;5R", {X(0x60)}},
    {"xterm", "F5", "\x1B[15~", {kF5}},
    {"xterm", "F12", "\x1B[24~", {kF12}},
    {"xterm", "Backspace", "\x7F", {kBackspace}},
    {"xterm", "Ctrl-Backspace", "\x08", {kBackspace}},
    {"xterm", "Enter", "\r", {kEnter}},
    {"xterm", "keypad Enter, application mode", "\x1BOM", {kEnter}},
    {"xterm", "Shift-Tab", "\x1B[Z", {X(0x0F)}},
    {"xterm", "Alt-x (meta sends Esc)", "\x1Bx", {X(0x2D)}},
    {"VTE", "Home", "\x1B[H", {kHome}},
    {"VTE", "End", "\x1B[F", {kEnd}},
    {"VTE", "Home, application mode", "\x1BOH", {kHome}},
    {"VTE", "F1", "\x1BOP", {kF1}},
    {"VTE", "F10", "\x1B[21~", {kF10}},
    {"VTE", "Ctrl-Up", "\x1B[1;5A", {X(0x8D)}},
    {"VTE", "Alt-Shift-F4", "\x1B[1;4S", {X(0x6B)}},
    {"VTE", "Backspace", "\x7F", {kBackspace}},
    {"VTE", "é on a UTF-8 keyboard", "\xC3\xA9", {C(0x82)}},
    {"kitty", "F1", "\x1BOP", {kF1}},
    {"kitty", "F3 (not ESC O R, which looks like a cursor report)", "\x1B[13~", {kF3}},
    {"kitty", "Ctrl-F3", "\x1B[13;5~", {X(0x60)}},
    {"kitty", "Home", "\x1B[H", {kHome}},
    {"kitty", "Shift-Tab", "\x1B[Z", {X(0x0F)}},
    {"kitty", "Backspace", "\x7F", {kBackspace}},
    {"kitty", "focus in and out, if asked", "\x1B[I\x1B[O", {}},
    {"Linux console", "F1", "\x1B[[A", {kF1}},
    {"Linux console", "F5", "\x1B[[E", {kF5}},
    {"Linux console", "F6", "\x1B[17~", {kF6}},
    {"Linux console", "F11", "\x1B[23~", {kF11}},
    {"Linux console", "Home", "\x1B[1~", {kHome}},
    {"Linux console", "End", "\x1B[4~", {kEnd}},
    {"Linux console", "Page Down", "\x1B[6~", {kPgDn}},
    {"Linux console", "Right", "\x1B[C", {kRight}},
    {"Linux console", "Backspace", "\x7F", {kBackspace}},
    {"Linux console", "Enter", "\r", {kEnter}},
    {"tmux", "Home", "\x1B[1~", {kHome}},
    {"tmux", "End", "\x1B[4~", {kEnd}},
    {"tmux", "F2", "\x1BOQ", {kF2}},
    {"tmux", "F7", "\x1B[18~", {kF7}},
    {"tmux", "Ctrl-Right (xterm-keys)", "\x1B[1;5C", {X(0x74)}},
    {"tmux", "Down, application cursor keys", "\x1BOB", {kDown}},
    {"tmux", "Delete", "\x1B[3~", {kDel}},
    {"rxvt", "Home", "\x1B[7~", {kHome}},
    {"rxvt", "End", "\x1B[8~", {kEnd}},
    {"rxvt", "F1", "\x1B[11~", {kF1}},
    {"rxvt", "F4", "\x1B[14~", {kF4}},
    {"rxvt", "Shift-Up (no PC key of its own)", "\x1B[a", {}},
    {"any, bracketed paste", "a pasted line", "\x1B[200~ls -l\r\x1B[201~", {C('l'), C('s'), C(' '), C('-'), C('l'), kEnter}},
    {"any, bracketed paste", "pasted UTF-8 and a tab", "\x1B[200~\xC2\xA1\t\x1B[201~", {C(0xAD), kTab}},
    {"any, bracketed paste", "an empty paste", "\x1B[200~\x1B[201~", {}},
};

// Runs each row whole and byte by byte. The single splits are left to the transition table, which
// has the same forms of sequence.
TEST(KeyDecoder, RealTerminalsKeysAsAPcGivesThem) {
  for (const TerminalKey& k : kRealTerminals) {
    // Both names are needed in the trace, because key names such as "Home" and "F1" come back
    // under several terminals.
    SCOPED_TRACE(std::string(k.terminal) + ": " + k.key);
    EXPECT_EQ(FeedInPieces(k.bytes, {}), k.keys);
    std::vector<std::size_t> every;
    for (std::size_t i = 1; i < k.bytes.size(); ++i) every.push_back(i);
    EXPECT_EQ(FeedInPieces(k.bytes, every), k.keys);
  }
}

// Every cursor, editing and function key with every shift state, as xterm
// and the terminals that follow it send them (the modifier parameter is 1
// plus 1 for Shift, 2 for Alt, 4 for Ctrl), against the PC keyboard's own
// table: the terminal's keys are the same keystrokes as the window's.
TEST(KeyDecoder, GivesThePcKeyboardsKeystrokeForEveryKeyAndShiftState) {
  // A key with its two ways of being sent. They are kept apart because one does not always follow
  // from the other: plain F1 is "\x1BOP", but with a modifier it becomes a CSI sequence,
  // "\x1B[1;5P" for Ctrl.
  struct Key {
    PcKey key;
    std::string plain;            // unmodified
    // For the keys that end in a letter the head's 1 is only a place holder before the modifier.
    // For those that end in a tilde the head holds the key's own number: Ctrl-Delete is "\x1B[3" +
    // ";5" + "~".
    std::string head, tail;       // modified: head + ";" + m + tail
  };
  // The tilde numbers of the function keys have gaps: F5 is 15 and F6 is 17, F10 is 21 and F11 is
  // 23. A row added here must take its number from the terminal's sequence and not by counting on.
  const Key keys[] = {
      {PcKey::kUp, "\x1B[A", "\x1B[1", "A"},      {PcKey::kDown, "\x1B[B", "\x1B[1", "B"},
      {PcKey::kRight, "\x1B[C", "\x1B[1", "C"},   {PcKey::kLeft, "\x1B[D", "\x1B[1", "D"},
      {PcKey::kHome, "\x1B[H", "\x1B[1", "H"},    {PcKey::kEnd, "\x1B[F", "\x1B[1", "F"},
      {PcKey::kInsert, "\x1B[2~", "\x1B[2", "~"}, {PcKey::kDelete, "\x1B[3~", "\x1B[3", "~"},
      {PcKey::kPageUp, "\x1B[5~", "\x1B[5", "~"}, {PcKey::kPageDown, "\x1B[6~", "\x1B[6", "~"},
      {PcKey::kF1, "\x1BOP", "\x1B[1", "P"},      {PcKey::kF2, "\x1BOQ", "\x1B[1", "Q"},
      {PcKey::kF3, "\x1BOR", "\x1B[1", "R"},      {PcKey::kF4, "\x1BOS", "\x1B[1", "S"},
      {PcKey::kF5, "\x1B[15~", "\x1B[15", "~"},   {PcKey::kF6, "\x1B[17~", "\x1B[17", "~"},
      {PcKey::kF7, "\x1B[18~", "\x1B[18", "~"},   {PcKey::kF8, "\x1B[19~", "\x1B[19", "~"},
      {PcKey::kF9, "\x1B[20~", "\x1B[20", "~"},   {PcKey::kF10, "\x1B[21~", "\x1B[21", "~"},
      {PcKey::kF11, "\x1B[23~", "\x1B[23", "~"},  {PcKey::kF12, "\x1B[24~", "\x1B[24", "~"},
  };
  // One combination of held keys in both notations. PcModifiers is filled in the order Shift,
  // Ctrl, Alt, which is not the order of xterm's weights, so the two columns have to be read
  // separately.
  struct Held {
    const char* name;
    PcModifiers pc;
    // Ctrl-Alt, for example, is 1 + 4 + 2 = 7, and all three together are 1 + 1 + 2 + 4 = 8.
    int xterm;  // the modifier parameter
  };
  // All seven combinations with at least one key held. The state with none is tested through the
  // plain form, which has no modifier parameter.
  const Held held[] = {
      {"Shift", {true, false, false}, 2},      {"Alt", {false, false, true}, 3},
      {"Shift-Alt", {true, false, true}, 4},   {"Ctrl", {false, true, false}, 5},
      {"Ctrl-Shift", {true, true, false}, 6},  {"Ctrl-Alt", {false, true, true}, 7},
      {"Ctrl-Alt-Shift", {true, true, true}, 8},
  };
  for (const Key& k : keys) {
    // Dropping the first byte keeps a raw Esc out of the trace, where the terminal showing the
    // test's output would act on it; Up reads as "[A".
    SCOPED_TRACE(k.plain.substr(1));
    const std::optional<KeyEvent> plain = PcKeystroke(k.key, {});
    // PcKeystroke gives an optional, and the value is read just below, so an empty one has to end
    // the test here.
    ASSERT_TRUE(plain);
    EXPECT_EQ(FeedInPieces(k.plain, {}), Events{*plain});
    for (const Held& h : held) {
      SCOPED_TRACE(h.name);
      const std::optional<KeyEvent> pc = PcKeystroke(k.key, h.pc);
      ASSERT_TRUE(pc);
      // For F12 with Ctrl this feeds "\x1B[24;5~", and the PC table must give the same single
      // event as the decoder.
      EXPECT_EQ(FeedInPieces(k.head + ";" + std::to_string(h.xterm) + k.tail, {}), Events{*pc});
    }
  }
}

// The keys a terminal sends as bytes of their own, and Alt as an Esc before
// a letter or digit, against the same table.
TEST(KeyDecoder, GivesThePcKeyboardsKeystrokeForKeysSentAsBytes) {
  // The expected event is not written down: it comes from asking the PC table for this key with
  // these modifiers held.
  struct Case {
    const char* what;
    std::string bytes;
    PcKey key;
    PcModifiers held;
  };
  constexpr PcModifiers kNone{}, kShift{true, false, false}, kCtrl{false, true, false}, kAlt{false, false, true};
  // Alt-Shift-x is looked up with Alt alone, so the capital letter after the Esc must give the
  // same keystroke as the small one. Shift-Tab and the keypad keys are sequences and not single
  // bytes, and stand here because they too have a key in the PC table.
  const Case cases[] = {
      {"Enter", "\r", PcKey::kEnter, kNone},
      {"Enter as a line feed", "\n", PcKey::kEnter, kNone},
      {"Backspace as DEL", "\x7F", PcKey::kBackspace, kNone},
      {"Backspace as BS", "\b", PcKey::kBackspace, kNone},
      {"Tab", "\t", PcKey::kTab, kNone},
      {"Shift-Tab", "\x1B[Z", PcKey::kTab, kShift},
      {"Esc", "\x1B", PcKey::kEsc, kNone},
      {"Ctrl-A", "\x01", PcKey::kA, kCtrl},
      {"Ctrl-Z", "\x1A", PcKey::kZ, kCtrl},
      {"Ctrl-C", "\x03", PcKey::kC, kCtrl},
      {"Ctrl-2 (Ctrl-@)", std::string(1, '\0'), PcKey::k2, kCtrl},
      {"Ctrl-\\", "\x1C", PcKey::kBackslash, kCtrl},
      {"Ctrl-]", "\x1D", PcKey::kRightBracket, kCtrl},
      {"Ctrl-6 (Ctrl-^)", "\x1E", PcKey::k6, kCtrl},
      {"Ctrl-- (Ctrl-_)", "\x1F", PcKey::kMinus, kCtrl},
      {"Alt-x", "\x1Bx", PcKey::kX, kAlt},
      {"Alt-Shift-x", "\x1BX", PcKey::kX, kAlt},
      {"Alt-1", "\x1B" "1", PcKey::k1, kAlt},
      {"keypad Enter, application mode", "\x1BOM", PcKey::kKeypadEnter, kNone},
      {"keypad *, application mode", "\x1BOj", PcKey::kKeypadStar, kNone},
      {"keypad /, application mode", "\x1BOo", PcKey::kKeypadSlash, kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<KeyEvent> pc = PcKeystroke(c.key, c.held);
    // Each case names a key that has a keystroke with those modifiers; one that has none would
    // stop the test before the value is read.
    ASSERT_TRUE(pc);
    EXPECT_EQ(FeedInPieces(c.bytes, {}), Events{*pc});
  }
}

// Covers bytes that mean two things. "\x1B[1;5R" is a cursor report as well as Ctrl-F3, and
// whether a round of questions is still open decides which.
TEST(KeyDecoder, AnswersToTheStartUpQuestionsAreNoKeysHoweverLate) {
  // Row 1, column 5: the same bytes as Ctrl-F3. While the program waits for
  // the round's answers, it is an answer, at whatever time it comes.
  KeyDecoder d;
  Events out;
  // From here until device attributes arrive, a sequence that could be a report is taken as one.
  // Without this call the first Feed below would also give X(0x60).
  d.AwaitReplies();
  // The time is a full hour, so the wait for answers cannot be ended by a clock. Text around the
  // reply must still come through.
  d.Feed("a\x1B[1;5R", 3'600'000 * kMs, out);
  // One report does not end the wait: a second may follow, and the typed letter after it still
  // counts.
  d.Feed("\x1B[24;80Rb", 3'600'001 * kMs, out);
  EXPECT_EQ(out, (Events{C('a'), C('b')}));
  // The device attributes end the round: from then on it is Ctrl-F3 again.
  out.clear();
  // The end of the round and the key come in one Feed, so the change has to take effect between
  // two sequences of the same buffer and not at the next call.
  d.Feed("\x1B[?62;22c\x1B[1;5R", 3'600'002 * kMs, out);
  EXPECT_EQ(out, Events{X(0x60)});
}

// An answer may be cut straight after its Esc and its rest come much later. HoldEsc keeps that Esc
// pending, so the rest is not read as typed text.
TEST(KeyDecoder, AnEscHeldForAnAnswerWaitsForItsRestWithNoTimeout) {
  KeyDecoder d;
  Events out;
  d.AwaitReplies();
  d.Feed("\x1B", 0, out);
  // Called once the Esc has been fed: it takes the deadline away from the one that is pending.
  d.HoldEsc();
  EXPECT_EQ(d.deadline_ns(), std::nullopt);
  d.Tick(10'000 * kMs, out);
  EXPECT_TRUE(out.empty()) << "no Esc key after its usual 50 ms";
  // The first bytes complete the held Esc to an OSC reply, ended by ST. The sequence after it
  // would be Alt-F3 in ordinary use, but no device attributes have come, so the round is open and
  // it is an answer too.
  d.Feed("]11;rgb:0000/0000/0000\x1B\\\x1B[1;3R", 10'000 * kMs, out);
  EXPECT_TRUE(out.empty());
  d.Feed("\x1B", 20'000 * kMs, out);  // a new Esc times out as ever
  // The hold went with the Esc it was set for. This one gets its 50 ms again, although the round
  // is still open.
  d.Tick(20'000 * kMs + KeyDecoder::kEscTimeoutNs, out);
  EXPECT_EQ(out, Events{kEscKey});
}

// The caller is meant to sleep until deadline_ns and then call Tick, so both have to agree on the
// same moment: fed at 100 ms, due at 150 ms.
TEST(KeyDecoder, LoneEscWaitsItsTimeout) {
  KeyDecoder d;
  Events out;
  d.Feed("\x1B", 100 * kMs, out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(d.deadline_ns(), 150 * kMs);
  // An early Tick changes nothing; above all it must not push the deadline further out.
  d.Tick(149 * kMs, out);
  EXPECT_TRUE(out.empty()) << "still pending at 49 ms";
  EXPECT_EQ(d.deadline_ns(), 150 * kMs);
  // The deadline itself already counts as passed. If it did not, a caller waking exactly on time
  // would find nothing to do.
  d.Tick(150 * kMs, out);
  EXPECT_EQ(out, Events{kEscKey});
  EXPECT_EQ(d.deadline_ns(), std::nullopt);
  // The Esc was used up by the Tick before, so a later one must not give it again.
  d.Tick(300 * kMs, out);
  EXPECT_EQ(out, Events{kEscKey}) << "only once";
}

// Each block has its own decoder, so a pending Esc cannot pass from one to the next.
TEST(KeyDecoder, EscAndWhatFollowsWithinOrAfterItsTimeout) {
  {
    KeyDecoder d;
    Events out;
    d.Feed("\x1B", 0, out);
    d.Feed("[A", 49 * kMs, out);
    EXPECT_EQ(out, Events{kUp}) << "the rest of a sequence within 49 ms";
  }
  {
    KeyDecoder d;
    Events out;
    d.Feed("\x1B", 0, out);
    d.Feed("[A", 50 * kMs, out);  // no Tick in between: the bytes' time decides
    EXPECT_EQ(out, (Events{kEscKey, C('['), C('A')}));
  }
  {
    KeyDecoder d;
    Events out;
    // Two Escs cannot begin one sequence, so the second settles the first at once and then starts
    // its own wait, from 10 ms to 60 ms.
    d.Feed("\x1B", 0, out);
    d.Feed("\x1B", 10 * kMs, out);
    EXPECT_EQ(out, Events{kEscKey});
    EXPECT_EQ(d.deadline_ns(), 60 * kMs) << "the second Esc's own timeout";
  }
  {
    KeyDecoder d;
    Events out;
    // After the "[" it can no longer be a lone Esc key, so the clock has no say: ten seconds later
    // the "B" still completes the Down arrow.
    d.Feed("\x1B[", 0, out);
    EXPECT_EQ(d.deadline_ns(), std::nullopt) << "a started sequence waits for its end";
    d.Tick(10'000 * kMs, out);
    d.Feed("B", 10'000 * kMs, out);
    EXPECT_EQ(out, Events{kDown});
  }
}

TEST(KeyDecoder, PasteOfMixedTextAndKeysKeepsOrder) {
  KeyDecoder d;
  Events out;
  // The last byte is the first half of a two-byte character, which has to be kept until the next
  // Feed brings the other half.
  d.Feed("ab\x1B[Dc\xC3", 0, out);
  // 0xC3 and 0xA9 together are one character, 0x82 in code page 437, and the CR LF after it is a
  // single Enter.
  d.Feed("\xA9\r\n", 1, out);
  EXPECT_EQ(out, (Events{C('a'), C('b'), kLeft, C('c'), C(0x82), kEnter}));
}

}  // namespace
}  // namespace vif
