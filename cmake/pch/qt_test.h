// GoogleTest and Qt Widgets for the tests of forms.
#pragma once
#include "qt.h"
#include <gmock/gmock.h>
#include <gtest/gtest.h>
