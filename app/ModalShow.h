#pragma once
// Shows a dialog modally and gives its result. The program waits for the
// operator (QDialog::exec); tests install a shower that drives the dialog
// instead, so start-up and the lookups run headless.
#include <functional>

class QDialog;

using TModalShower = std::function<int(QDialog &)>;

int ShowModal(QDialog &dialog);
// Installs a shower and returns the previous one; an empty one restores exec.
TModalShower SetModalShower(TModalShower shower);
