/*
 * Validates a team identifier and two bundle identifiers, and composes from them the requirement
 * text for either peer. The factory is the gate: the constructor is private, so the text builders
 * can rely on identifiers that passed the checks. The team identifier of production builds comes
 * from a macro, and compilation stops if it is not defined.
 */
#include "TovrinIntelligenceCore/identity/intelligence_code_signing_identity.h"

#ifndef TOVRIN_TEAM_IDENTIFIER
#error "TOVRIN_TEAM_IDENTIFIER must be set by the build"
#endif

namespace tovrin {

namespace {

// Explicit ranges keep the answer independent of the locale, unlike isalnum.
bool isAsciiLetterOrDigit(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Does no escaping. That holds because the accepted identifiers cannot contain a quote or a
// backslash.
std::string quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

const char* intelligenceCodeSigningIdentityErrorName(IntelligenceCodeSigningIdentityError error) {
    switch (error) {
    case IntelligenceCodeSigningIdentityError::invalidTeamIdentifier: return "invalidTeamIdentifier";
    case IntelligenceCodeSigningIdentityError::invalidBundleIdentifier: return "invalidBundleIdentifier";
    }
    return "unknown";
}

std::string IntelligenceCodeSigningIdentity::Production::teamIdentifier() { return TOVRIN_TEAM_IDENTIFIER; }

bool IntelligenceCodeSigningIdentity::isValidTeamIdentifier(std::string_view text) {
    if (text.size() != 10) return false;
    for (char c : text)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

bool IntelligenceCodeSigningIdentity::isValidBundleIdentifier(std::string_view text) {
    if (text.empty() || text.size() > 255) return false;
    // front() and back() need the empty check above to come first.
    if (text.front() == '.' || text.back() == '.') return false;
    if (text.find("..") != std::string_view::npos) return false;
    for (char c : text)
        if (!isAsciiLetterOrDigit(c) && c != '.' && c != '-') return false;
    return true;
}

std::variant<IntelligenceCodeSigningIdentity, IntelligenceCodeSigningIdentityError> IntelligenceCodeSigningIdentity::make(
    std::string teamIdentifier, std::string appBundleIdentifier, std::string agentBundleIdentifier) {
    // The team is checked first, so when several arguments are bad the caller sees
    // invalidTeamIdentifier.
    if (!isValidTeamIdentifier(teamIdentifier)) return IntelligenceCodeSigningIdentityError::invalidTeamIdentifier;
    if (!isValidBundleIdentifier(appBundleIdentifier) || !isValidBundleIdentifier(agentBundleIdentifier))
        return IntelligenceCodeSigningIdentityError::invalidBundleIdentifier;
    return IntelligenceCodeSigningIdentity(std::move(teamIdentifier), std::move(appBundleIdentifier), std::move(agentBundleIdentifier));
}

const std::string& IntelligenceCodeSigningIdentity::bundleIdentifier(Peer peer) const {
    return peer == Peer::app ? m_appBundleIdentifier : m_agentBundleIdentifier;
}

std::string IntelligenceCodeSigningIdentity::requirement(Peer peer) const {
    // For team "TOVRINDEV1" and an app named "com.tovrin.mac" this gives: anchor apple generic and
    // identifier "com.tovrin.mac" and certificate leaf[subject.OU] = "TOVRINDEV1".
    return "anchor apple generic and identifier " + quoted(bundleIdentifier(peer)) + " and certificate leaf[subject.OU] = " +
           quoted(m_teamIdentifier);
}

std::string IntelligenceCodeSigningIdentity::adHocDevelopmentRequirement(Peer peer) const {
    // Leaves out the anchor and team clauses, so the text says nothing about who signed the peer.
    return "identifier " + quoted(bundleIdentifier(peer));
}

}  // namespace tovrin
