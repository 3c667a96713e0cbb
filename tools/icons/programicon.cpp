// Writes the program icon, the one the windows show, for the places outside the program:
//   tolvane-programicon OUT.svg                            the desktop entry's icon
//   QT_QPA_PLATFORM=offscreen tolvane-programicon OUT.ico  tolvane.exe's, so Explorer shows it
// Runs on the build machine. In the .ico each size is a PNG image, which Windows reads
// from Vista on.

#include "app/programicon.h"
#include "app/toolbarimages.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>

#include <cstdio>
#include <vector>

namespace {
void AppendLe(QByteArray &out, quint32 nValue, int nBytes)
{
    for (int i = 0; i < nBytes; ++i)
        out.append(static_cast<char>((nValue >> (8 * i)) & 0xFF));
}

bool WriteFile(const char *pszPath, const QByteArray &data)
{
    QFile file(QString::fromLocal8Bit(pszPath));
    if (file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.flush())
        return true;
    std::fprintf(stderr, "tolvane-programicon: can't write %s\n", pszPath);
    return false;
}

int WriteIco(const char *pszPath)
{
    const QIcon icon = ProgramIcon();
    std::vector<std::pair<int, QByteArray>> images;
    for (int nSize : {16, 24, 32, 48, 64, 128}) {
        QImage image = icon.pixmap(nSize, nSize).toImage().convertToFormat(QImage::Format_ARGB32);
        if (image.width() != nSize || image.height() != nSize)
            image = image.scaled(nSize, nSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QByteArray png;
        QBuffer buffer(&png);
        if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
            return 1;
        images.emplace_back(nSize, png);
    }
    // The directory (reserved, type 1 = icon, count), one entry per image, then the images.
    QByteArray out;
    AppendLe(out, 0, 2);
    AppendLe(out, 1, 2);
    AppendLe(out, static_cast<quint32>(images.size()), 2);
    quint32 nOffset = 6 + 16 * static_cast<quint32>(images.size());
    for (const auto &[nSize, png] : images) {
        AppendLe(out, static_cast<quint32>(nSize), 1); // width (0 would mean 256)
        AppendLe(out, static_cast<quint32>(nSize), 1); // height
        AppendLe(out, 0, 2);                           // no palette, reserved
        AppendLe(out, 1, 2);                           // colour planes
        AppendLe(out, 32, 2);                          // bits per pixel
        AppendLe(out, static_cast<quint32>(png.size()), 4);
        AppendLe(out, nOffset, 4);
        nOffset += static_cast<quint32>(png.size());
    }
    for (const auto &entry : images)
        out.append(entry.second);
    return WriteFile(pszPath, out) ? 0 : 1;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc != 2 || !(QByteArray(argv[1]).endsWith(".svg") || QByteArray(argv[1]).endsWith(".ico"))) {
        std::fputs("usage: tolvane-programicon OUT.svg | OUT.ico\n", stderr);
        return 2;
    }
    // The SVG is text from the description: no window system needed.
    if (QByteArray(argv[1]).endsWith(".svg"))
        return WriteFile(argv[1], QByteArray::fromStdString(ProgramIconSvg())) ? 0 : 1;
    QGuiApplication app(argc, argv);
    return WriteIco(argv[1]);
}
