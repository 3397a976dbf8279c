#include "PeResources.h"
