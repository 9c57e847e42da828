/* Symbol export for the ruvo-oxa libraries. Define RUVO_STATIC when linking
 * the static libraries; the build defines RUVO_BUILDING_* for itself. */
#ifndef RUVO_OXA_EXPORT_H
#define RUVO_OXA_EXPORT_H

#if defined(RUVO_STATIC)
#define RUVO_EXPORT
#define RUVO_EXTENSIONS_EXPORT
#elif defined(_WIN32)
#ifdef RUVO_BUILDING_HOST
#define RUVO_EXPORT __declspec(dllexport)
#else
#define RUVO_EXPORT __declspec(dllimport)
#endif
#ifdef RUVO_BUILDING_EXTENSIONS
#define RUVO_EXTENSIONS_EXPORT __declspec(dllexport)
#else
#define RUVO_EXTENSIONS_EXPORT __declspec(dllimport)
#endif
#else
#define RUVO_EXPORT __attribute__((visibility("default")))
#define RUVO_EXTENSIONS_EXPORT __attribute__((visibility("default")))
#endif

#endif
