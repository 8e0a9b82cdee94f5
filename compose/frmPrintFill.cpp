// Filling the print form from a message.
#include "compose/frmPrint.h"

void frmPrint::fillFrom(const Message &message)
{
    // A set flag gives "1" and an unset one an empty text, the form's two values for a box.
    auto box = [](const Flag &flag) { return flag.isSet() ? QStringLiteral("1") : QString(); };
    subject = message.txtSubject.isEmpty() ? QStringLiteral("(no subject)") : message.txtSubject;
    urgent = box(message.chkUrgent);
    person = message.txtName;
    company = message.txtCompany;
    accountNum = message.txtAccountNum;
    phoneNum = message.txtPhoneNum;
    ext = message.txtExt;
    faxNum = message.txtFaxNum;
    // chk is sized by listedChecks, so chk[i] always holds the box of listedChecks[i].check, index
    // by index.
    for (size_t i = 0; i < chk.size(); ++i)
        chk[i] = box(message.check(listedChecks[i].check));
    manual = box(message.check(Check::ManualFax));
    this->message = message.txtMessage;
}
