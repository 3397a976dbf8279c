#include "Dumper.h"
