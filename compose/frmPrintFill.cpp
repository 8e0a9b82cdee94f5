// Filling the print form from a message.
#include "compose/frmPrint.h"

void frmPrint::fillFrom(const Message &message)
{
    auto box = [](const Flag &flag) { return flag.isSet() ? QStringLiteral("1") : QString(); };
    subject = message.txtSubject.isEmpty() ? QStringLiteral("(no subject)") : message.txtSubject;
    urgent = box(message.chkUrgent);
    person = message.txtName;
    company = message.txtCompany;
    accountNum = message.txtAccountNum;
    phoneNum = message.txtPhoneNum;
    ext = message.txtExt;
    faxNum = message.txtFaxNum;
    // The print form's own order of the six items.
    const Check order[6] = {Check::Telephoned, Check::CameToSeeYou,  Check::ReturnedYourCall,
                            Check::PleaseCall, Check::WantsToSeeYou, Check::WillCallAgain};
    for (size_t i = 0; i < chk.size(); ++i)
        chk[i] = box(message.check(order[i]));
    manual = box(message.check(Check::ManualFax));
    this->message = message.txtMessage;
}
