#include "RpPrintDialog.h"

#include "RpPreviewDialogs.h"

bool TRpPrintDialog::Execute(QWidget *owner) { return RpPreviewDialogs().RunPrintDialog(owner, *this); }
