/*
 * Checks how a key event becomes a virtual-key code and how g_vkToUsage turns that code into a
 * usage number. VirtualKeyFromEvent gets the Qt key, the modifiers, the native scan code, the
 * native virtual key and a KeyPlatform that says how to read the native values. The expected codes
 * follow the German layout, and a known key position takes precedence over the layout's legend.
 * Without usable native codes the Qt key decides. The tests are driven by data tables and share no
 * state.
 */
#include "console/keymap.h"
#include "console/vktousage.h"

#include <QtTest>

#include <set>

namespace {

constexpr quint32 XKB = 8; // X keycode = evdev code + 8

} // namespace

class TstKeyMap : public QObject
{
    Q_OBJECT

private slots:
    void physicalKeys_data();
    void physicalKeys();
    void windowsLayouts_data();
    void windowsLayouts();
    void everyUsageHasAKey();
    void qtKeys_data();
    void qtKeys();
    void platforms_data();
    void platforms();
    void platformNames_data();
    void platformNames();
};

// Each row gives a position, the code expected for it and the usage the table then yields, so a
// failure shows which of the two steps broke.
void TstKeyMap::physicalKeys_data()
{
    QTest::addColumn<uint>("evdev");
    QTest::addColumn<int>("vk");
    QTest::addColumn<int>("usage");

    // Key positions by their Linux input codes; the expected code is the German legend's.
    QTest::newRow("right of P (Ü)") << 26u << 0xBA << 0x2F;
    QTest::newRow("right of Ü (+)") << 27u << 0xBB << 0x30;
    QTest::newRow("left of right shift (-)") << 53u << 0xBD << 0x38;
    QTest::newRow("right of 0 (ß)") << 12u << 0xDB << 0x2D;
    QTest::newRow("left of backspace (´)") << 13u << 0xDD << 0x2E;
    QTest::newRow("right of L (Ö)") << 39u << 0xC0 << 0x33;
    QTest::newRow("right of Ö (Ä)") << 40u << 0xDE << 0x34;
    QTest::newRow("left of 1 (^)") << 41u << 0xDC << 0x35;
    QTest::newRow("left of return (#)") << 43u << 0xBF << 0x31;
    QTest::newRow("right of left shift (<)") << 86u << 0xE2 << 0x64;
    QTest::newRow("comma") << 51u << 0xBC << 0x36;
    QTest::newRow("period") << 52u << 0xBE << 0x37;
    // The Linux name follows the US legend while the expected code follows the German one, so
    // KEY_Y, code 21, has to give 0x5A, the letter Z.
    QTest::newRow("KEY_Y is Z") << 21u << 0x5A << 0x1D;
    QTest::newRow("KEY_Z is Y") << 44u << 0x59 << 0x1C;
    QTest::newRow("Q") << 16u << 0x51 << 0x14;
    QTest::newRow("A") << 30u << 0x41 << 0x04;
    QTest::newRow("L") << 38u << 0x4C << 0x0F;
    QTest::newRow("M") << 50u << 0x4D << 0x10;
    QTest::newRow("digit 1") << 2u << 0x31 << 0x1E;
    QTest::newRow("digit 0") << 11u << 0x30 << 0x27;
    QTest::newRow("keypad 7") << 71u << 0x67 << 0x5F;
    QTest::newRow("keypad 5") << 76u << 0x65 << 0x5D;
    QTest::newRow("keypad 1") << 79u << 0x61 << 0x59;
    QTest::newRow("keypad 0") << 82u << 0x60 << 0x62;
    QTest::newRow("keypad .") << 83u << 0x6E << 0x63;
    QTest::newRow("keypad -") << 74u << 0x6D << 0x56;
    QTest::newRow("keypad +") << 78u << 0x6B << 0x57;
    QTest::newRow("keypad *") << 55u << 0x6A << 0x55;
    QTest::newRow("keypad /") << 98u << 0x6F << 0x54;
    // The keypad's Enter and Return share one code, so they also share usage 0x28 and cannot be
    // told apart afterwards.
    QTest::newRow("keypad enter") << 96u << 0x0D << 0x28;
    QTest::newRow("return") << 28u << 0x0D << 0x28;
    // Both shift keys give 0x10, so the side is lost and usage 0xE1 stands for either. The control
    // keys are joined in the same way, whereas the two super keys keep separate codes and usages.
    QTest::newRow("left shift") << 42u << 0x10 << 0xE1;
    QTest::newRow("right shift") << 54u << 0x10 << 0xE1;
    QTest::newRow("left control") << 29u << 0x11 << 0xE0;
    QTest::newRow("right control") << 97u << 0x11 << 0xE0;
    // The Alt keys have a code but usage 0, which means the table has nothing to send for them.
    // The menu key is treated the same way.
    QTest::newRow("left alt") << 56u << 0x12 << 0x00;
    QTest::newRow("AltGr") << 100u << 0x12 << 0x00;
    QTest::newRow("left super") << 125u << 0x5B << 0xE3;
    QTest::newRow("right super") << 126u << 0x5C << 0xE7;
    QTest::newRow("menu key") << 127u << 0x5D << 0x00;
    QTest::newRow("F1") << 59u << 0x70 << 0x3A;
    QTest::newRow("F10") << 68u << 0x79 << 0x43;
    QTest::newRow("F11") << 87u << 0x7A << 0x44;
    QTest::newRow("F12") << 88u << 0x7B << 0x45;
    QTest::newRow("caps lock") << 58u << 0x14 << 0x39;
    QTest::newRow("num lock") << 69u << 0x90 << 0x53;
    QTest::newRow("scroll lock") << 70u << 0x91 << 0x47;
    QTest::newRow("pause") << 119u << 0x13 << 0x48;
    QTest::newRow("print") << 99u << 0x2C << 0x46;
    QTest::newRow("escape") << 1u << 0x1B << 0x29;
    QTest::newRow("tab") << 15u << 0x09 << 0x2B;
    QTest::newRow("backspace") << 14u << 0x08 << 0x2A;
    QTest::newRow("space") << 57u << 0x20 << 0x2C;
    QTest::newRow("up") << 103u << 0x26 << 0x52;
    QTest::newRow("down") << 108u << 0x28 << 0x51;
    QTest::newRow("left") << 105u << 0x25 << 0x50;
    QTest::newRow("right") << 106u << 0x27 << 0x4F;
    QTest::newRow("home") << 102u << 0x24 << 0x4A;
    QTest::newRow("end") << 107u << 0x23 << 0x4D;
    QTest::newRow("page up") << 104u << 0x21 << 0x4B;
    QTest::newRow("page down") << 109u << 0x22 << 0x4E;
    QTest::newRow("insert") << 110u << 0x2D << 0x49;
    QTest::newRow("delete") << 111u << 0x2E << 0x4C;
}

void TstKeyMap::physicalKeys()
{
    QFETCH(uint, evdev);
    QFETCH(int, vk);
    QFETCH(int, usage);
    // The Qt key is what a US layout would type there; the position must win.
    const int nGot = VirtualKeyFromEvent(Qt::Key_unknown, Qt::NoModifier, evdev + XKB, 0, KeyPlatform::Xkb);
    // QCOMPARE leaves the function when it fails, so the table below is indexed only with the
    // expected code and not with an out-of-range VK_NONE.
    QCOMPARE(nGot, vk);
    QCOMPARE(int(g_vkToUsage[nGot]), usage);
}

// Only the usage is expected here, because the native code differs between layouts while the
// position stays the same. Scan code 0x27 arrives as 0xBA, 0xC0 or 'M', and each must end at usage
// 0x33.
void TstKeyMap::windowsLayouts_data()
{
    QTest::addColumn<uint>("scanCode");
    QTest::addColumn<uint>("nativeVk");
    QTest::addColumn<int>("usage");

    // What Windows reports for one key position under each layout (scan code, with bit 8
    // for an extended key, and the layout's virtual-key code); the usage is the position's.
    struct Key
    {
        const char *pszName;
        uint nScan;
        int nUsage;
        // The same key's native code under the US, German and French layouts, in that order.
        uint vkUs, vkDe, vkFr;
    };
    // Extended keys have 0x100 added to the scan code. 0x135 is the keypad's slash and 0x35 the
    // key left of the right shift, so dropping that bit would mix them up. Scan code 0x48 appears
    // twice, as only the native code tells digit 8 (0x68) from the up arrow (0x26).
    const Key keys[] = {
        {"right of 0", 0x0C, 0x2D, 0xBD, 0xDB, 0xDB},
        {"left of backspace", 0x0D, 0x2E, 0xBB, 0xDD, 0xBB},
        {"right of P", 0x1A, 0x2F, 0xDB, 0xBA, 0xDD},
        {"left of return, upper", 0x1B, 0x30, 0xDD, 0xBB, 0xBA},
        {"right of L", 0x27, 0x33, 0xBA, 0xC0, 'M'},
        {"two right of L", 0x28, 0x34, 0xDE, 0xDE, 0xC0},
        {"left of 1", 0x29, 0x35, 0xC0, 0xDC, 0xDE},
        {"left of return, lower", 0x2B, 0x31, 0xDC, 0xBF, 0xDC},
        {"right of M", 0x33, 0x36, 0xBC, 0xBC, 0xBE},
        {"two right of M", 0x34, 0x37, 0xBE, 0xBE, 0xBF},
        {"left of right shift", 0x35, 0x38, 0xBF, 0xBD, 0xDF},
        {"right of left shift", 0x56, 0x64, 0xE2, 0xE2, 0xE2},
        {"Q position", 0x10, 0x14, 'Q', 'Q', 'A'},
        {"A position", 0x1E, 0x04, 'A', 'A', 'Q'},
        {"German Z position", 0x15, 0x1D, 'Y', 'Z', 'Y'},
        {"German Y position", 0x2C, 0x1C, 'Z', 'Y', 'W'},
        {"M position", 0x32, 0x10, 'M', 'M', 0xBC},
        {"digit 1", 0x02, 0x1E, '1', '1', '1'},
        {"digit 0", 0x0B, 0x27, '0', '0', '0'},
        // Extended keys share their bare code with another key: the code decides.
        {"keypad /", 0x135, 0x54, 0x6F, 0x6F, 0x6F},
        {"keypad enter", 0x11C, 0x28, 0x0D, 0x0D, 0x0D},
        {"right control", 0x11D, 0xE0, 0xA3, 0xA3, 0xA3},
        {"up", 0x148, 0x52, 0x26, 0x26, 0x26},
        {"num lock", 0x145, 0x53, 0x90, 0x90, 0x90},
        // The keypad follows Num Lock, which only the code tells.
        {"keypad 8, num lock on", 0x48, 0x60, 0x68, 0x68, 0x68},
        {"keypad 8, num lock off", 0x48, 0x52, 0x26, 0x26, 0x26},
        {"pause", 0x45, 0x48, 0x13, 0x13, 0x13},
        {"return", 0x1C, 0x28, 0x0D, 0x0D, 0x0D},
        {"left shift", 0x2A, 0xE1, 0xA0, 0xA0, 0xA0},
    };
    // Each key makes three data rows with the same expected usage. The layout comes first in the
    // row name, which the test relies on to recognise the German rows.
    for (const Key &k : keys) {
        QTest::addRow("US %s", k.pszName) << k.nScan << k.vkUs << k.nUsage;
        QTest::addRow("German %s", k.pszName) << k.nScan << k.vkDe << k.nUsage;
        QTest::addRow("French %s", k.pszName) << k.nScan << k.vkFr << k.nUsage;
    }
}

void TstKeyMap::windowsLayouts()
{
    QFETCH(uint, scanCode);
    QFETCH(uint, nativeVk);
    QFETCH(int, usage);
    // The Qt key follows the layout's legend; the position must win over it too.
    const int nGot =
        VirtualKeyFromEvent(Qt::Key_unknown, Qt::NoModifier, scanCode, nativeVk, KeyPlatform::Windows);
    // The table is indexed with 0 to 255 only, so an unmapped result has to fail here before it is
    // used as an index.
    QVERIFY(nGot <= 255);
    QCOMPARE(int(g_vkToUsage[nGot]), usage);
    // On the German layout the position gives what the code alone gives.
    if (QByteArray(QTest::currentDataTag()).startsWith("German")) {
        // Scan code 0 takes the position out of play, so the native code alone is translated. On
        // the German layout both routes must agree, which ties the position table to g_vkToUsage.
        const int nByCode =
            VirtualKeyFromEvent(Qt::Key_unknown, Qt::NoModifier, 0, nativeVk, KeyPlatform::Windows);
        QCOMPARE(int(g_vkToUsage[nByCode]), usage);
    }
}

// Whatever the table can send, some physical key sends it.
void TstKeyMap::everyUsageHasAKey()
{
    std::set<int> reachable;
    // Goes through the evdev codes 0 to 255 and collects the usage of each key that has one.
    // Positions without a key give a value above 255 and are skipped, since they cannot index the
    // table.
    for (unsigned code = 0; code < 256; ++code) {
        const int vk = VirtualKeyFromEvdev(code);
        if (vk <= 255)
            reachable.insert(g_vkToUsage[vk]);
    }
    for (int vk = 0; vk < 256; ++vk) {
        const int usage = g_vkToUsage[vk];
        // Usage 0 marks a code that sends nothing and needs no key. For the others the message
        // names usage and code in hex, so the missing position can be looked up.
        QVERIFY2(
            usage == 0 || reachable.count(usage),
            qPrintable(QStringLiteral("usage 0x%1 (code 0x%2) has no key").arg(usage, 0, 16).arg(vk, 0, 16)));
    }
}

// Covers the way through the Qt key alone. Characters are traced back to the key that types them
// on a German keyboard, and the keypad flag separates keys that produce the same character.
void TstKeyMap::qtKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("keypad");
    QTest::addColumn<int>("vk");

    QTest::newRow("A") << int(Qt::Key_A) << false << 0x41;
    QTest::newRow("Z") << int(Qt::Key_Z) << false << 0x5A;
    QTest::newRow("0") << int(Qt::Key_0) << false << 0x30;
    QTest::newRow("9") << int(Qt::Key_9) << false << 0x39;
    QTest::newRow("keypad 0") << int(Qt::Key_0) << true << 0x60;
    QTest::newRow("keypad 9") << int(Qt::Key_9) << true << 0x69;
    // Num Lock off: the keypad's keys are navigation keys, with their codes.
    QTest::newRow("keypad home, num lock off") << int(Qt::Key_Home) << true << 0x24;
    QTest::newRow("keypad up, num lock off") << int(Qt::Key_Up) << true << 0x26;
    QTest::newRow("keypad 5, num lock off") << int(Qt::Key_Clear) << true << 0x0C;
    QTest::newRow("keypad delete, num lock off") << int(Qt::Key_Delete) << true << 0x2E;
    QTest::newRow("F1") << int(Qt::Key_F1) << false << 0x70;
    QTest::newRow("F12") << int(Qt::Key_F12) << false << 0x7B;
    QTest::newRow("down") << int(Qt::Key_Down) << false << 0x28;
    QTest::newRow("home") << int(Qt::Key_Home) << false << 0x24;
    QTest::newRow("return") << int(Qt::Key_Return) << false << 0x0D;
    QTest::newRow("enter") << int(Qt::Key_Enter) << true << 0x0D;
    QTest::newRow("escape") << int(Qt::Key_Escape) << false << 0x1B;
    QTest::newRow("backtab") << int(Qt::Key_Backtab) << false << 0x09;
    QTest::newRow("backspace") << int(Qt::Key_Backspace) << false << 0x08;
    QTest::newRow("space") << int(Qt::Key_Space) << false << 0x20;
    QTest::newRow("shift") << int(Qt::Key_Shift) << false << 0x10;
    QTest::newRow("control") << int(Qt::Key_Control) << false << 0x11;
    QTest::newRow("alt") << int(Qt::Key_Alt) << false << 0x12;
    QTest::newRow("meta") << int(Qt::Key_Meta) << false << 0x5B;
    QTest::newRow("menu") << int(Qt::Key_Menu) << false << 0x5D;
    QTest::newRow("minus") << int(Qt::Key_Minus) << false << 0xBD;
    QTest::newRow("keypad minus") << int(Qt::Key_Minus) << true << 0x6D;
    QTest::newRow("plus") << int(Qt::Key_Plus) << false << 0xBB;
    QTest::newRow("keypad plus") << int(Qt::Key_Plus) << true << 0x6B;
    QTest::newRow("asterisk (shifted +)") << int(Qt::Key_Asterisk) << false << 0xBB;
    QTest::newRow("keypad asterisk") << int(Qt::Key_Asterisk) << true << 0x6A;
    // On the German layout a slash is Shift and 7, so without the keypad flag it maps to the digit
    // key's 0x37, and with the flag to 0x6F.
    QTest::newRow("slash (shifted 7)") << int(Qt::Key_Slash) << false << 0x37;
    QTest::newRow("keypad slash") << int(Qt::Key_Slash) << true << 0x6F;
    // A German keypad types a comma on its decimal key, so the comma with the keypad flag gives
    // the decimal code 0x6E.
    QTest::newRow("keypad comma") << int(Qt::Key_Comma) << true << 0x6E;
    QTest::newRow("Ü") << int(Qt::Key_Udiaeresis) << false << 0xBA;
    QTest::newRow("Ö") << int(Qt::Key_Odiaeresis) << false << 0xC0;
    QTest::newRow("Ä") << int(Qt::Key_Adiaeresis) << false << 0xDE;
    QTest::newRow("ß") << int(Qt::Key_ssharp) << false << 0xDB;
    QTest::newRow("question mark") << int(Qt::Key_Question) << false << 0xDB;
    QTest::newRow("number sign") << int(Qt::Key_NumberSign) << false << 0xBF;
    // Less and greater are the plain and shifted characters of one key, so both give 0xE2.
    QTest::newRow("less") << int(Qt::Key_Less) << false << 0xE2;
    QTest::newRow("greater") << int(Qt::Key_Greater) << false << 0xE2;
    QTest::newRow("circumflex") << int(Qt::Key_AsciiCircum) << false << 0xDC;
    QTest::newRow("exclamation (shifted 1)") << int(Qt::Key_Exclam) << false << 0x31;
    // A key without a counterpart gives VK_NONE, which callers must check for before they index
    // the table.
    QTest::newRow("unknown") << int(Qt::Key_VolumeUp) << false << VK_NONE;
}

void TstKeyMap::qtKeys()
{
    QFETCH(int, key);
    QFETCH(bool, keypad);
    QFETCH(int, vk);
    const Qt::KeyboardModifiers mods = keypad ? Qt::KeypadModifier : Qt::NoModifier;
    // Scan code and native code are both 0 here and in the calls below, which stands for an event
    // without native data, such as a synthesised one.
    QCOMPARE(VirtualKeyFromEvent(key, mods, 0, 0, KeyPlatform::None), vk);
    // Without a native code every platform falls back to the Qt key.
    QCOMPARE(VirtualKeyFromEvent(key, mods, 0, 0, KeyPlatform::Xkb), vk);
    QCOMPARE(VirtualKeyFromEvent(key, mods, 0, 0, KeyPlatform::Windows), vk);
}

void TstKeyMap::platforms_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<uint>("scanCode");
    QTest::addColumn<uint>("nativeVk");
    QTest::addColumn<KeyPlatform>("platform");
    QTest::addColumn<int>("vk");

    QTest::newRow("windows: native code wins")
        << int(Qt::Key_Z) << 0u << 0x59u << KeyPlatform::Windows << 0x59;
    // Windows can report the left or right variant of a modifier. 0xA0 is folded into the general
    // shift code 0x10, and in the next row 0xA3 into the control code 0x11.
    QTest::newRow("windows: left shift code")
        << int(Qt::Key_Shift) << 0u << 0xA0u << KeyPlatform::Windows << 0x10;
    QTest::newRow("windows: right control code")
        << int(Qt::Key_Control) << 0u << 0xA3u << KeyPlatform::Windows << 0x11;
    // A native code that does not fit a byte gives VK_NONE. It does not fall back to the Qt key,
    // which would have given 0x41.
    QTest::newRow("windows: code above 255")
        << int(Qt::Key_A) << 0u << 0x1FFu << KeyPlatform::Windows << VK_NONE;
    // The X keycode is 44 + 8 = 52. The position gives Y although the Qt key says Z, so the layout
    // set on the computer does not matter.
    QTest::newRow("xkb: US Z position is Y") << int(Qt::Key_Z) << 44u + XKB << 0u << KeyPlatform::Xkb << 0x59;
    // This row and the next have the same position, 72 + 8 = 80, and differ only in the Qt key. It
    // is the Qt key that tells whether Num Lock is on: the digit gives 0x68, the arrow 0x26.
    QTest::newRow("xkb: keypad 8, num lock on")
        << int(Qt::Key_8) << 72u + XKB << 0u << KeyPlatform::Xkb << 0x68;
    QTest::newRow("xkb: keypad 8, num lock off")
        << int(Qt::Key_Up) << 72u + XKB << 0u << KeyPlatform::Xkb << 0x26;
    QTest::newRow("xkb: keypad decimal, num lock off")
        << int(Qt::Key_Delete) << 83u + XKB << 0u << KeyPlatform::Xkb << 0x2E;
    // No key is known at evdev code 240, so the Qt key is used and A gives 0x41.
    QTest::newRow("xkb: unknown position uses the Qt key")
        << int(Qt::Key_A) << 240u + XKB << 0u << KeyPlatform::Xkb << 0x41;
    // Both native values would point to Y here, so the result 0x41 shows that neither was looked
    // at.
    QTest::newRow("none: native codes ignored")
        << int(Qt::Key_A) << 44u + XKB << 0x59u << KeyPlatform::None << 0x41;
}

void TstKeyMap::platforms()
{
    QFETCH(int, key);
    QFETCH(uint, scanCode);
    QFETCH(uint, nativeVk);
    QFETCH(KeyPlatform, platform);
    QFETCH(int, vk);
    // The modifiers are left empty, so the keypad rows must be recognised from their position and
    // not from the keypad flag.
    QCOMPARE(VirtualKeyFromEvent(key, Qt::NoModifier, scanCode, nativeVk, platform), vk);
}

// X11 and both Wayland names share the Xkb rules, as their scan codes have the same offset of 8. A
// platform such as offscreen gets None, which leaves only the Qt key.
void TstKeyMap::platformNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<KeyPlatform>("platform");
    QTest::newRow("xcb") << "xcb" << KeyPlatform::Xkb;
    QTest::newRow("wayland") << "wayland" << KeyPlatform::Xkb;
    QTest::newRow("wayland-egl") << "wayland-egl" << KeyPlatform::Xkb;
    QTest::newRow("windows") << "windows" << KeyPlatform::Windows;
    QTest::newRow("offscreen") << "offscreen" << KeyPlatform::None;
}

void TstKeyMap::platformNames()
{
    QFETCH(QString, name);
    QFETCH(KeyPlatform, platform);
    QCOMPARE(KeyPlatformFromName(name), platform);
}

// The mapping consists of plain functions and a table, so these tests run without a display or a
// GUI application object.
QTEST_GUILESS_MAIN(TstKeyMap)
#include "tst_keymap.moc"
