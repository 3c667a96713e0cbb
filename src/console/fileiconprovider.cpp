#include "console/fileiconprovider.h"

#include <QFileInfo>
#include <QMimeDatabase>

QIcon CNameOnlyIconProvider::icon(const QFileInfo &info) const
{
    // Folders and drives are told without reading anything; a file would be read.
    if (info.isFile())
        return icon(QAbstractFileIconProvider::File);
    return QFileIconProvider::icon(info);
}

QString CNameOnlyIconProvider::type(const QFileInfo &info) const
{
    if (!info.isFile())
        return QFileIconProvider::type(info);
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    return mime.comment().isEmpty() ? mime.name() : mime.comment();
}
