#include "SettingsState.h"
