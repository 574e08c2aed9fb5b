// Build-time settings of the library.
#pragma once

// The Maven repository of the public Gradle plug-in portal, from which an Android
// build fetches the OneSignal Gradle plug-in. It must be an HTTPS address whose path
// is "/m2/". A build may give another address with
// -DTW_GRADLE_PLUGIN_PORTAL_MAVEN="\"https://...\"".
#ifndef TW_GRADLE_PLUGIN_PORTAL_MAVEN
#define TW_GRADLE_PLUGIN_PORTAL_MAVEN "https://plugins.gradle.org/m2/"
#endif

namespace tw::build {

inline constexpr char kGradlePluginPortalMaven[] = TW_GRADLE_PLUGIN_PORTAL_MAVEN;

}  // namespace tw::build
