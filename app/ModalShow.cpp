#include "ModalShow.h"

#include <QDialog>
#include <utility>

namespace {

TModalShower &Shower()
{
    static TModalShower shower;
    return shower;
}

} // namespace

int ShowModal(QDialog &dialog)
{
    return Shower() ? Shower()(dialog) : dialog.exec();
}

TModalShower SetModalShower(TModalShower shower)
{
    return std::exchange(Shower(), std::move(shower));
}
