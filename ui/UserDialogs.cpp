#include "UserDialogs.h"
