/*
 * Checks the table that turns virtual-key codes into HID keyboard usages, for all codes from 0 to
 * 255. AllRows joins hand-written rows with rows generated for letters, digits, keypad digits and
 * function keys. The usage test compares each row with the table, and unlistedCodesGiveNoUsage
 * requires 0 for any code that has no row, so together they fix every entry. A change to the table
 * therefore needs a matching change in the rows.
 */
#include "console/vktousage.h"

#include <QtTest>

#include <deque>
#include <set>

class TstVkToUsage : public QObject
{
    Q_OBJECT

private slots:
    void usage_data();
    void usage();
    void unlistedCodesGiveNoUsage();
};

namespace {

// One key: its virtual-key code (Windows numbering), the usage it must report and that
// usage's name on the HID Keyboard/Keypad page 0x07. `pszWhy` is set where the usage is
// not the plain reading of the HID tables for the key's legend.
struct KeyRow
{
    // The row owns none of its strings: fixed rows point at literals, generated ones into the
    // names kept by AllRows.
    const char *pszKey;
    int nVk;
    // 0 means that the key gives no usage. The HID name then stands in parentheses with the usage
    // the key would have had.
    int nUsage;
    const char *pszHidName;
    const char *pszWhy;
};

// HID names keys by their US legends, so a German key takes the usage of the US key in its place:
// Ü sits where [ is and reports 0x2F.
constexpr const char *GERMAN = "German layout: the usage of the key in the same place";

// Written from the HID usage tables and the virtual-key list, not from the program's table.
const KeyRow g_fixedRows[] = {
    {"VK_BACK", 0x08, 0x2A, "Keyboard DELETE (Backspace)", nullptr},
    {"VK_TAB", 0x09, 0x2B, "Keyboard Tab", nullptr},
    {"VK_CLEAR", 0x0C, 0x5D, "Keypad 5", "keypad 5 with Num Lock off, not Keyboard Clear 0x9C"},
    {"VK_RETURN", 0x0D, 0x28, "Keyboard Return (ENTER)", nullptr},
    {"VK_SHIFT", 0x10, 0xE1, "Keyboard LeftShift", "the generic code reports the left key"},
    {"VK_CONTROL", 0x11, 0xE0, "Keyboard LeftControl", "the generic code reports the left key"},
    {"VK_MENU", 0x12, 0x00, "(Keyboard LeftAlt 0xE2)", "Alt is not sent to the device"},
    {"VK_PAUSE", 0x13, 0x48, "Keyboard Pause", nullptr},
    {"VK_CAPITAL", 0x14, 0x39, "Keyboard Caps Lock", nullptr},
    {"VK_ESCAPE", 0x1B, 0x29, "Keyboard ESCAPE", nullptr},
    {"VK_SPACE", 0x20, 0x2C, "Keyboard Spacebar", nullptr},
    {"VK_PRIOR", 0x21, 0x4B, "Keyboard PageUp", nullptr},
    {"VK_NEXT", 0x22, 0x4E, "Keyboard PageDown", nullptr},
    {"VK_END", 0x23, 0x4D, "Keyboard End", nullptr},
    {"VK_HOME", 0x24, 0x4A, "Keyboard Home", nullptr},
    {"VK_LEFT", 0x25, 0x50, "Keyboard LeftArrow", nullptr},
    {"VK_UP", 0x26, 0x52, "Keyboard UpArrow", nullptr},
    {"VK_RIGHT", 0x27, 0x4F, "Keyboard RightArrow", nullptr},
    {"VK_DOWN", 0x28, 0x51, "Keyboard DownArrow", nullptr},
    {"VK_SNAPSHOT", 0x2C, 0x46, "Keyboard PrintScreen", nullptr},
    {"VK_INSERT", 0x2D, 0x49, "Keyboard Insert", nullptr},
    {"VK_DELETE", 0x2E, 0x4C, "Keyboard Delete Forward", nullptr},
    {"VK_LWIN", 0x5B, 0xE3, "Keyboard Left GUI", nullptr},
    {"VK_RWIN", 0x5C, 0xE7, "Keyboard Right GUI", nullptr},
    {"VK_APPS", 0x5D, 0x00, "(Keyboard Application 0x65)", "not sent to the device"},
    {"VK_MULTIPLY", 0x6A, 0x55, "Keypad *", nullptr},
    {"VK_ADD", 0x6B, 0x57, "Keypad +", nullptr},
    {"VK_SEPARATOR", 0x6C, 0x00, "(Keypad Comma 0x85)", "not sent to the device"},
    {"VK_SUBTRACT", 0x6D, 0x56, "Keypad -", nullptr},
    {"VK_DECIMAL", 0x6E, 0x63, "Keypad . and Delete", nullptr},
    {"VK_DIVIDE", 0x6F, 0x54, "Keypad /", nullptr},
    {"VK_F13", 0x7C, 0x00, "(Keyboard F13 0x68)", "the device keyboard stops at F12"},
    {"VK_NUMLOCK", 0x90, 0x53, "Keypad Num Lock and Clear", nullptr},
    {"VK_SCROLL", 0x91, 0x47, "Keyboard Scroll Lock", nullptr},
    {"VK_RSHIFT", 0xA1, 0x00, "(Keyboard RightShift 0xE5)", "right and left keys come as the generic code"},
    {"VK_RCONTROL", 0xA3, 0x00, "(Keyboard RightControl 0xE4)",
     "right and left keys come as the generic code"},
    {"VK_RMENU", 0xA5, 0x00, "(Keyboard RightAlt 0xE6)", "Alt is not sent to the device"},
    {"VK_OEM_1 (Ü)", 0xBA, 0x2F, "Keyboard [ and {", GERMAN},
    {"VK_OEM_PLUS (+ *)", 0xBB, 0x30, "Keyboard ] and }", GERMAN},
    {"VK_OEM_COMMA", 0xBC, 0x36, "Keyboard , and <", nullptr},
    {"VK_OEM_MINUS (- _)", 0xBD, 0x38, "Keyboard / and ?", GERMAN},
    {"VK_OEM_PERIOD", 0xBE, 0x37, "Keyboard . and >", nullptr},
    {"VK_OEM_2 (# ')", 0xBF, 0x31, "Keyboard \\ and |", GERMAN},
    {"VK_OEM_3 (Ö)", 0xC0, 0x33, "Keyboard ; and :", GERMAN},
    {"VK_OEM_4 (ß ?)", 0xDB, 0x2D, "Keyboard - and (underscore)", GERMAN},
    {"VK_OEM_5 (^ °)", 0xDC, 0x35, "Keyboard Grave Accent and Tilde", GERMAN},
    {"VK_OEM_6 (´ `)", 0xDD, 0x2E, "Keyboard = and +", GERMAN},
    {"VK_OEM_7 (Ä)", 0xDE, 0x34, "Keyboard ' and \"", GERMAN},
    {"VK_OEM_102 (< > |)", 0xE2, 0x64, "Keyboard Non-US \\ and |", nullptr},
};

// The HID tables number letters a..z, the digits 1..9 then 0, keypad 1..9 then 0, and
// F1..F12 each in one run; the virtual-key codes of letters and digits are their ASCII
// upper-case characters.
const std::vector<KeyRow> &AllRows()
{
    // Adding at the end of a deque does not move its existing elements, so pointers in earlier
    // rows stay valid while names are added. Both containers are static because the rows are used
    // after the call returns; removing or changing a name would leave its row dangling.
    static std::deque<QByteArray> names; // owns the generated names the rows point at
    static std::vector<KeyRow> rows;
    // The rows are built on the first call, and later calls return the same vector.
    if (!rows.empty())
        return rows;
    rows.assign(std::begin(g_fixedRows), std::end(g_fixedRows));
    auto add = [](const QByteArray &key, int nVk, int nUsage, const QByteArray &hidName,
                  const char *pszWhy = nullptr) {
        names.push_back(key);
        // Must be read before the second push_back, while back() is still the key's name.
        const char *pszKey = names.back().constData();
        names.push_back(hidName);
        rows.push_back({pszKey, nVk, nUsage, names.back().constData(), pszWhy});
    };
    // The character serves as the virtual-key code too: 'A' gives 0x04 and 'Z' gives 0x04 + 25 =
    // 0x1D.
    for (char c = 'A'; c <= 'Z'; ++c)
        add(QByteArray(1, c), c, 0x04 + (c - 'A'),
            "Keyboard " + QByteArray(1, char(c - 'A' + 'a')) + " and " + c,
            c == 'Y' || c == 'Z' ? "letters go by legend, not by place (Y and Z swap places in German)"
                                 : nullptr);
    for (char c = '1'; c <= '9'; ++c)
        add(QByteArray(1, c), c, 0x1E + (c - '1'), "Keyboard " + QByteArray(1, c));
    // Needs its own row: '0' comes before '1' in ASCII, but its usage follows that of 9, which is
    // 0x1E + 8 = 0x26.
    add("0", '0', 0x27, "Keyboard 0");
    // Codes 0x61 to 0x69 give usages 0x59 to 0x61. Keypad 0 has the lowest code, 0x60, but the
    // next usage, 0x62.
    for (int n = 1; n <= 9; ++n)
        add("VK_NUMPAD" + QByteArray::number(n), 0x60 + n, 0x59 + n - 1, "Keypad " + QByteArray::number(n));
    add("VK_NUMPAD0", 0x60, 0x62, "Keypad 0");
    // F12 is code 0x7B and usage 0x45. The next code, 0x7C, is F13, which has a fixed row with
    // usage 0.
    for (int n = 1; n <= 12; ++n)
        add("VK_F" + QByteArray::number(n), 0x70 + n - 1, 0x3A + n - 1, "Keyboard F" + QByteArray::number(n));
    return rows;
}

} // namespace

void TstVkToUsage::usage_data()
{
    QTest::addColumn<int>("nVk");
    QTest::addColumn<int>("nUsage");
    for (const KeyRow &row : AllRows()) {
        // Key, HID name and reason all go into the tag, so a failing row explains itself in the
        // test output.
        const QByteArray tag = QByteArray(row.pszKey) + " -> " + row.pszHidName +
                               (row.pszWhy ? QByteArray(" [") + row.pszWhy + "]" : QByteArray());
        QTest::newRow(tag.constData()) << row.nVk << row.nUsage;
    }
}

void TstVkToUsage::usage()
{
    QFETCH(int, nVk);
    QFETCH(int, nUsage);
    QCOMPARE(int(g_vkToUsage[nVk]), nUsage);
}

void TstVkToUsage::unlistedCodesGiveNoUsage()
{
    std::set<int> listed;
    int nListedKeys = 0;
    for (const KeyRow &row : AllRows()) {
        // Fails when a code is listed twice, for instance by both a fixed and a generated row.
        QVERIFY2(listed.insert(row.nVk).second, row.pszKey);
        // Adds 1 only for rows with a usage. Rows with usage 0 still enter the set, and the usage
        // test checks their 0.
        nListedKeys += row.nUsage != 0;
    }
    // Of the 49 fixed rows 7 have usage 0, which leaves 42. The generated ones add 26 letters, 10
    // digits, 10 keypad digits and 12 function keys, 58 in all.
    QCOMPARE(nListedKeys, 100); // the device keyboard has 100 keys
    for (int vk = 0; vk < 256; ++vk) {
        // Listed codes are skipped here because the usage test compares them with their rows.
        if (listed.count(vk) == 0)
            QVERIFY2(g_vkToUsage[vk] == 0,
                     qPrintable(QStringLiteral("code 0x%1 gives usage 0x%2, expected none")
                                    .arg(vk, 2, 16, QChar('0'))
                                    .arg(g_vkToUsage[vk], 2, 16, QChar('0'))));
    }
}

QTEST_GUILESS_MAIN(TstVkToUsage)
#include "tst_vktousage.moc"
