#include "folders/frmOpenFile.h"

#include "exchange/frmMessageBox.h"
#include "exchange/frmPassword.h"
#include "platform/ProgramContext.h"
#include "settings/yourData.h"

frmOpenFile::frmOpenFile() : Form(QStringLiteral("OpenFile"))
{
    setWindowTitle(QStringLiteral("Messages - Dorvane(tm)"));
    resize(8850 / 15, 6360 / 15);
}

void frmOpenFile::Form_Load()
{
    // Without a settings file there is no password to ask for.
    const yourData data = loadYourData(program().mainDir()).valueOr(yourData());
    switch (passwordGate(data.passwordCode, PasswordMode::ignoreCase)) {
    case GateResult::NoGate:
        break;
    case GateResult::Passed:
        if (frmPassword *prompt = Form::existingSingle<frmPassword>())
            prompt->unload(CloseReason::Code);
        break;
    case GateResult::Refused:
        frmMessageBox::Mes(QStringLiteral("Incorrect Password!"));
        [[fallthrough]];
    case GateResult::Cancelled:
        if (frmPassword *prompt = Form::existingSingle<frmPassword>())
            prompt->unload(CloseReason::Code);
        return; // stays loaded and hidden
    }
    show();
}
