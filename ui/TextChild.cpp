#include "TextChild.h"
