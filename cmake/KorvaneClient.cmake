# The client and the program made of it, included by the top CMakeLists.txt once the layers
# under the client are defined (its sources' paths are the project's top's: app/, browser/,
# renderer/, windows/).
#
# The client: entry point, browser plumbing, renderer bridge and windows. The engine
# library (sim or WebKitGTK) and the resources are linked by the program that uses it.
set(KORVANE_LOGIN_URL "http://127.0.0.1:8620/yy/krvn/microend" CACHE STRING
    "The operator's login page, built into the client")
add_library(korvane_client STATIC
  app/AppCommand.cpp
  app/AppState.cpp
  app/TextConvert.cpp
  app/WebAddress.cpp
  app/WinMain.cpp
  browser/BrowserApp.cpp
  browser/BrowserHandler.cpp
  browser/CefBrowserUI.cpp
  renderer/BrowserV8Handler.cpp
  renderer/RendererApp.cpp
  windows/BrowserWnd.cpp
  windows/LoginWnd.cpp
  windows/MainWnd.cpp
  windows/MsgWnd.cpp
  windows/WindowHelpers.cpp
  windows/WndUI.cpp
)
add_library(korvane::client ALIAS korvane_client)
target_include_directories(korvane_client PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(korvane_client PUBLIC korvane::framework korvane::engine_api PRIVATE korvane_warnings)
set_source_files_properties(windows/LoginWnd.cpp PROPERTIES
                            COMPILE_DEFINITIONS "KORVANE_LOGIN_URL=\"${KORVANE_LOGIN_URL}\"")

# The program: the client on the X display and WebKitGTK, with its renderer role in a
# web-process extension in "korvane-webext" beside it.
add_executable(korvane app/Korvane.cpp)
# The start-up calls the client's WinMain (as a C runtime does); the client calls the engine.
target_link_libraries(korvane PRIVATE korvane::platform_gtk_main korvane_client korvane::engine_webkit_renderer
                      korvane::engine_webkit korvane_resources korvane_warnings)
korvane_add_web_extension(korvane_webext OUTPUT_DIR ${PROJECT_BINARY_DIR}/korvane-webext
                          LIBRARIES korvane_client)
add_dependencies(korvane korvane_webext)
include(GNUInstallDirs)
install(TARGETS korvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS korvane_webext LIBRARY DESTINATION lib/korvane/korvane-webext)

# The engine's Flash player (engine/webkit: Ruffle in "PepperFlash" beside the program, where
# the switch the client adds points), installed in the program's library folder, where the
# engine also looks.
if(TARGET korvane_flash)
  add_dependencies(korvane korvane_flash)
  install(DIRECTORY ${CMAKE_BINARY_DIR}/PepperFlash/ DESTINATION lib/korvane/PepperFlash)
endif()
