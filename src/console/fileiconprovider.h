#pragma once
// Icons and type names for the program's file choosers, told from the name alone. Qt's
// own provider guesses a file's type from its contents, which reads every file listed:
// a file that blocks on read (/proc/kmsg for root) froze the whole program the moment
// its folder was shown.

#include <QFileIconProvider>

class CNameOnlyIconProvider : public QFileIconProvider
{
public:
    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo &info) const override;
    QString type(const QFileInfo &info) const override;
};
