#include "TextForm.h"
