#include "Src/Mantaro/Dialogs/BandSim.h"

TBandSimForm::TBandSimForm(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TBandSimForm"));
    setWindowTitle(QStringLiteral("Bandwidth Simulator"));
}
