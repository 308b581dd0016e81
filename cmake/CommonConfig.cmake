# Settings every target of the project shares.
add_library(zelvar_common INTERFACE)
target_compile_features(zelvar_common INTERFACE cxx_std_20)
target_compile_options(zelvar_common INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
target_compile_definitions(zelvar_common INTERFACE
  QT_NO_CAST_TO_ASCII
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_NO_KEYWORDS
  QT_USE_QSTRINGBUILDER)
