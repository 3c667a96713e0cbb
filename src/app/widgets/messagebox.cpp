/*
 * Shows a modal message box and translates the pressed button into a DialogResult, or lets an
 * installed hook answer instead. The hook and the fallback owner are shared state, held in
 * function-local statics and replaced through the two setters. The string-id overload loads its
 * text and takes the same path.
 */
#include "app/widgets/messagebox.h"

#include "console/codepagetext.h"
#include "engine/stringtable.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>

namespace {

MessageBoxHook &Hook()
{
    // Built on first use, so a setter works even if called while other statics are still being
    // initialised.
    static MessageBoxHook hook;
    return hook;
}

QPointer<QWidget> &Owner()
{
    // The QPointer becomes null when the window is destroyed, so a later box gets no parent rather
    // than a dangling one.
    static QPointer<QWidget> owner;
    return owner;
}

} // namespace

void SetMessageBoxHook(MessageBoxHook hook)
{
    Hook() = std::move(hook);
}

void SetMessageBoxOwner(QWidget *pOwner)
{
    Owner() = pOwner;
}

int AfxMessageBox(const std::string &strText, unsigned nType, const std::string &strDetail)
{
    // Comes before any widget is touched; the hook gets nType undecoded.
    if (Hook())
        return Hook()(CMessageBoxRequest{strText, strDetail, nType});

    QWidget *pOwner = QApplication::activeModalWidget();
    if (!pOwner)
        pOwner = Owner();
    QMessageBox box(pOwner);
    box.setWindowTitle(FromCodePage(LoadText(IDS_APP_TITLE)));
    box.setText(FromCodePage(strText));
    box.setTextFormat(Qt::PlainText);
    if (!strDetail.empty()) {
        // Qt creates the label inside this call, so the lookup by object name must follow it.
        box.setInformativeText(FromCodePage(strDetail));
        // The detail may quote what the device sent: never read it as markup.
        if (auto *pLabel = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
            pLabel->setTextFormat(Qt::PlainText);
    }
    // The masks split nType: 0x0024 is icon 0x0020, a question, and type 0x0004, YesNo. No icon
    // bits at all lead to the default, the warning.
    switch (nType & MsgBox::IconMask) {
    case MsgBox::IconError:
        box.setIcon(QMessageBox::Critical);
        break;
    case MsgBox::IconQuestion:
        box.setIcon(QMessageBox::Question);
        break;
    case MsgBox::IconInformation:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        box.setIcon(QMessageBox::Warning);
        break;
    }
    if ((nType & MsgBox::TypeMask) == MsgBox::YesNo) {
        // A question about something risky: Enter and Escape both leave it undone.
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes ? DialogResult::Yes : DialogResult::No;
    }
    if ((nType & MsgBox::TypeMask) == MsgBox::OkCancel) {
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        // Without a Cancel button Qt treats the only button as the escape button, so a plain Ok
        // box answers Ok to Escape too.
        box.setEscapeButton(QMessageBox::Cancel);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok ? DialogResult::Ok : DialogResult::Cancel;
}

int AfxMessageBox(int nStringId, unsigned nType)
{
    return AfxMessageBox(LoadText(nStringId), nType);
}
