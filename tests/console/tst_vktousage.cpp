#include "console/vktousage.h"

#include <QtTest>

#include <map>

class TstVkToUsage : public QObject
{
    Q_OBJECT

private slots:
    void wholeTable();
};

// Virtual-key code -> HID Keyboard/Keypad usage, from the usage tables; ranges run in step.
static std::map<int, int> ExpectedTable()
{
    std::map<int, int> m = {
        {0x08, 0x2A}, {0x09, 0x2B}, {0x0C, 0x5D}, {0x0D, 0x28}, {0x10, 0xE1}, {0x11, 0xE0}, {0x13, 0x48},
        {0x14, 0x39}, {0x1B, 0x29}, {0x20, 0x2C}, {0x21, 0x4B}, {0x22, 0x4E}, {0x23, 0x4D}, {0x24, 0x4A},
        {0x25, 0x50}, {0x26, 0x52}, {0x27, 0x4F}, {0x28, 0x51}, {0x2C, 0x46}, {0x2D, 0x49}, {0x2E, 0x4C},
        {0x30, 0x27}, {0x5B, 0xE3}, {0x5C, 0xE7}, {0x60, 0x62}, {0x6A, 0x55}, {0x6B, 0x57}, {0x6D, 0x56},
        {0x6E, 0x63}, {0x6F, 0x54}, {0x90, 0x53}, {0x91, 0x47}, {0xBA, 0x2F}, {0xBB, 0x30}, {0xBC, 0x36},
        {0xBD, 0x38}, {0xBE, 0x37}, {0xBF, 0x31}, {0xC0, 0x33}, {0xDB, 0x2D}, {0xDC, 0x35}, {0xDD, 0x2E},
        {0xDE, 0x34}, {0xE2, 0x64},
    };
    const struct
    {
        int nFirstVk, nLastVk, nFirstUsage;
    } ranges[] = {{0x31, 0x39, 0x1E}, {0x41, 0x5A, 0x04}, {0x61, 0x69, 0x59}, {0x70, 0x7B, 0x3A}};
    for (const auto &r : ranges)
        for (int vk = r.nFirstVk; vk <= r.nLastVk; ++vk)
            m[vk] = r.nFirstUsage + (vk - r.nFirstVk);
    return m;
}

void TstVkToUsage::wholeTable()
{
    const std::map<int, int> expected = ExpectedTable();
    int nNonZero = 0;
    for (int vk = 0; vk < 256; ++vk) {
        const auto it = expected.find(vk);
        const int nWant = it == expected.end() ? 0 : it->second;
        QVERIFY2(g_vkToUsage[vk] == nWant, qPrintable(QStringLiteral("code 0x%1: usage 0x%2, expected 0x%3")
                                                          .arg(vk, 2, 16, QChar('0'))
                                                          .arg(g_vkToUsage[vk], 2, 16, QChar('0'))
                                                          .arg(nWant, 2, 16, QChar('0'))));
        nNonZero += g_vkToUsage[vk] != 0;
    }
    QCOMPARE(nNonZero, 100);
}

QTEST_GUILESS_MAIN(TstVkToUsage)
#include "tst_vktousage.moc"
