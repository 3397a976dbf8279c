#include "InputScript.h"
