#include "Disclaim.h"
