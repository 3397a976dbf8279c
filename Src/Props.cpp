/*
 * Sets up an otherwise empty dialog with its name and title.
 */
#include "Props.h"

TPropertiesForm::TPropertiesForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TPropertiesForm"));
    setWindowTitle(QStringLiteral("Properties"));
}
