// VSUI's window classes: KTR_VSuimain (the main window and DF_OWNCLASS
// dialogs), KTR_VSuisub (the same without icon or menu) and KTR_VStitle
// (the start-up banner).
#pragma once

#include "platform/kernel/module.h"
#include "platform/kernel/types.h"
#include "platform/user/user.h"

namespace pcv::vsui {

using namespace win16;

inline constexpr const char kMainClass[] = "KTR_VSuimain";
inline constexpr const char kSubClass[] = "KTR_VSuisub";
inline constexpr const char kTitleClass[] = "KTR_VStitle";

// 1 when both window classes are registered (the banner registers its own).
int RegisterUiClasses(HINSTANCE instance);
void UnregisterUiClasses(HINSTANCE instance);

const ModuleDef& VsuiModule();

}  // namespace pcv::vsui
