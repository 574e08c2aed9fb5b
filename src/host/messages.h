// Every message box the library shows: its text, caption and style, in one catalogue
// that the library, the host stand-in's document checker and the tests all read.
//
// A text holding printf conversions (%s, %i) is completed with the arguments given to
// Show. A caption holding %s gets the library's title (ModuleTitle(), "Tidewire" for
// Tidewire.mfx) and, without one, `untitled`. A message with a `limit` is cut to
// limit - 1 bytes, as a fixed buffer of that size holds it.
#pragma once

#include <cstddef>

#include "host/platform.h"

namespace tw {

// Entries are filled by position, so a new field belongs at the end, with a default: put
// elsewhere, it would shift the values of the entries below. The texts are string literals, which
// live as long as the module, so a message can be passed by reference or address without a copy.
struct Message {
  const char* text;
  const char* caption;
  unsigned style;
  size_t limit = 0;                // 0: no limit
  const char* untitled = nullptr;  // the caption when the library's title cannot be had
};

namespace messages {

// ---- Loading the description document -----------------------------------------------------
inline constexpr Message kDocumentNotFound = {"JSON file not found on disk or in MFX resources",
                                              "%s - Error", kMbOk};
// The parser's own description of the error, with its line and position.
inline constexpr Message kDocumentDoesNotParse = {"%s", "%s - Error parsing JSON", kMbOk};
// The text is 53 bytes, far below the 299 the limit allows, so it is never cut. The limit matters
// for another reason: Show can do without an allocation only for a message that has one.
inline constexpr Message kLoadOutOfMemory = {
    "Out of memory while loading the description document.", "%s - Error", kMbIconError, 300,
    "Tidewire - Error"};
inline constexpr Message kNoLanguageObject = {
    "The JSON parser could not find the current language object.", "Mosskit - Internal JSON error.",
    kMbOk};
// With "QUIRE" and 102 the text is 43 bytes, well within the 127 allowed. When the description
// document has neither a file nor a resource, LoadDescription follows this message with
// kDocumentNotFound, so the user sees two boxes; a file that is found but cannot be opened leads
// to the second alone.
inline constexpr Message kMissingResource = {"Missing a resource! Type %s, number %i.",
                                             "Tidewire - Error", kMbIconError, 128};
inline constexpr Message kDependenciesOutOfMemory = {
    "Out of memory while listing the files the object depends on.", "Tidewire - Error",
    kMbIconError};

// ---- Language ---------------------------------------------------------------------------------
inline constexpr Message kSettingsCannotBeOpened = {"Error opening Mosskit.ini.",
                                                    "Mosskit SDK - Error", kMbIconError};
inline constexpr Message kSettingsWithoutList = {"Languages not found in .ini file. Using default.",
                                                 "Mosskit Debug CurrentLanguage()", kMbIconError};
// The 0 is the default limit, written out only because `untitled` comes after it and the fields
// are given by position.
inline constexpr Message kLanguageBeforeSdk = {
    "Premature function call!\n  Called DefaultLanguageIndex() before ::SDK was a valid pointer.",
    "%s- Mosskit error", kMbIconError, 0, "Mosskit error"};

// ---- Icon and menus -------------------------------------------------------------------------
inline constexpr Message kIconOutOfMemory = {
    "Out of memory while loading the object's icon: the object is shown without it.",
    "Tidewire - Error", kMbIconWarning};
// The menu exports run under the guard that shows nothing and returns a null menu, so this message
// has to be shown before the exception gets that far.
inline constexpr Message kMenuOutOfMemory = {"Out of memory while building the menu.",
                                             "Tidewire - Error", kMbIconError};

// ---- ACE records ------------------------------------------------------------------------------
inline constexpr Message kActionNotObject = {"Invalid JSON reference, expected object.",
                                             "Mosskit - Error reading action", kMbIconError};
// The text is the same for actions, conditions and expressions; the caption alone says which kind
// of record was being read.
inline constexpr Message kConditionNotObject = {"Invalid JSON reference, expected object.",
                                                "Mosskit - Error reading condition", kMbIconError};
inline constexpr Message kExpressionNotObject = {
    "Invalid JSON reference, expected object.", "Mosskit - Error reading expression", kMbIconError};
inline constexpr Message kActionTooManyParameters = {
    "Too many parameters in action.", "Mosskit - Error reading action", kMbIconError};
inline constexpr Message kConditionTooManyParameters = {
    "Too many parameters in condition.", "Mosskit - Error reading condition", kMbIconError};
inline constexpr Message kExpressionTooManyParameters = {
    "Too many parameters in expression.", "Mosskit - Error reading expression", kMbIconError};
inline constexpr Message kActionOutOfMemory = {"Could not allocate memory for action return.",
                                               "Mosskit - Error creating action info",
                                               kMbIconError};
inline constexpr Message kConditionOutOfMemory = {"Could not allocate memory for condition return.",
                                                  "Mosskit - Error creating condition info",
                                                  kMbIconError};
inline constexpr Message kExpressionOutOfMemory = {
    "Could not allocate memory for expression return.", "Mosskit - Error creating expression info",
    kMbIconError};
inline constexpr Message kUnknownParameterType = {
    "Error reading Parameter type \"%s\"; text did not match anything.", "Mosskit - Error",
    kMbIconError};
// The words around the name take 67 bytes, so a name of up to 188 bytes leaves the sentence whole
// within the 255 allowed. A longer name costs the end of the sentence first, and is itself cut
// only beyond 213 bytes.
inline constexpr Message kUnknownReturnType = {
    "Error reading expression return; returns '%s', which is unrecognised.", "Mosskit - Error",
    kMbIconError, 256};
// Adjacent literals are joined with nothing between them, so the space that ends the first one
// keeps "the" and "About" apart.
inline constexpr Message kTemplateUnedited = {
    "Template properties are unedited in JSON. Please amend them.\n\nYou need to update the "
    "About section of your JSON file. Make sure to do it for all languages in the JSON.",
    "Tidewire - Mosskit SDK warning", kMbIconWarning};

// ---- Run time
// -------------------------------------------------------------------------------------
inline constexpr Message kActionNullText = {
    "Error calling action/condition: null pointer given as string parameter.",
    "Mosskit - ActionOrCondition() error", kMbOk};
inline constexpr Message kExpressionNullText = {
    "Error calling expression: null pointer given as string parameter.",
    "Mosskit - Expression() error", kMbOk};
// The run infos hold the edit-data size in 16 bits, so 65535 is the most that can be announced.
// AnnouncedEditDataSize does not keep a refused size, so each later request computes it again and
// may be refused again; meanwhile the run infos give the fixed 24 bytes.
inline constexpr Message kDefaultSizesTooLarge = {"Property default sizes are too large.",
                                                  "Mosskit - Error", kMbIconError};
inline constexpr Message kTypeWithoutLayout = {"Can't handle property type \"%s\".",
                                               "Mosskit - Error", kMbIconError};

// ---- Property definitions ----------------------------------------------------------------------
inline constexpr Message kComboWithoutItems = {"Warning: no items detected in combobox property.",
                                               "Mosskit error", kMbOk};
inline constexpr Message kRefusedPropertyType = {
    "You have specified an invalid Parameter type: [%s].\r\nPlease ensure you are permitted to "
    "use this.",
    "Mosskit - JSON Property parser", kMbOk};
// The fixed words take 94 bytes, which leaves 161 for the type's name before the advice at the end
// starts to be cut.
inline constexpr Message kUnrecognisedPropertyType = {
    "The Parameter type specified was unrecognised: [%s].Check your spelling of the \"Type\" "
    "Parameter.",
    "Mosskit error", kMbOk, 256};
inline constexpr Message kCustomProperty = {"Detected as custom.", "Quire note", kMbOk};
// While the SDK object has no definitions, GetProperties hands none to the host, yet it still
// writes the default values into an unwritten property area.
inline constexpr Message kDefinitionsOutOfMemory = {
    "Out of memory while building the property definitions.", "Mosskit error", kMbIconError};

// ---- Property defaults, values and check boxes ------------------------------------------------
inline constexpr Message kNoDefaultComboText = {"Invalid or no default string specified.",
                                                "Mosskit - setup warning", kMbIconWarning};
// Here a default was given but matches no item, whereas kNoDefaultComboText is for one that is
// absent or unusable.
inline constexpr Message kDefaultNotAnItem = {
    "Specified a default string in a combobox property that does not exist in items list.",
    "Mosskit - setup warning", kMbIconWarning};
inline constexpr Message kNoDefaultNumber = {"Invalid or no default integer value specified.",
                                             "Mosskit setup warning", kMbIconWarning};
inline constexpr Message kNoDefaultText = {"Invalid or no default string value specified.",
                                           "Mosskit - setup warning", kMbIconWarning};
inline constexpr Message kNoDefaultCheck = {"Invalid or no default checkbox value specified.",
                                            "Mosskit setup warning", kMbIconWarning};
// When WriteDefaultProperties returns null, GetProperties refreshes the object with the block the
// host passed in. A later call tries the defaults again only if the area still counts as
// unwritten.
inline constexpr Message kDefaultsNotWritten = {
    "Could not reallocate EDITDATA.\n\n*cough* MMF2's fault.", "Mosskit - setup warning",
    kMbIconWarning};
inline constexpr Message kDamagedPropertyArea = {
    "The object's stored properties are damaged: the size they record does not fit the "
    "object's data. Property change cancelled.",
    "Mosskit - Property Error", kMbIconError};
// With the title "Tidewire" the caption reads "Tidewire - Mosskit error". Without a title,
// `untitled` replaces the whole caption, not just the %s, so no stray dash is left in front.
inline constexpr Message kPropertiesBeforeDefaults = {
    "Premature function call!\n  GetProperty() called without edPtr->Mosskit_Props being valid.",
    "%s - Mosskit error", kMbIconError, 0, "Mosskit error"};
inline constexpr Message kSheetUnknownType = {
    "Don't understand JSON property type, can't return Prop.", "Mosskit Property Error",
    kMbIconError};
// Same text as kSheetUnknownType, so only the caption tells the two apart.
inline constexpr Message kStoreUnknownType = {
    "Don't understand JSON property type, can't return Prop.", "Mosskit Fatal Error", kMbIconError};
inline constexpr Message kTextValueForOtherType = {"ERROR: Got Buff type for non-string property.",
                                                   "Mosskit - Property error", kMbOk};
inline constexpr Message kCustomPropertyValue = {
    "Assuming class ID is custom - but no custom code yet written.", "Mosskit - Error", kMbOk};
// The %u takes the unsigned overload of Show. Here the value is too large for its slot; in
// kValueBeyondArea it is the stored area that ends too early.
inline constexpr Message kValueDoesNotFitSlot = {
    "A value of %u bytes does not fit this property's 4-byte slot. Property change cancelled.",
    "Mosskit - Property Error", kMbIconError};
inline constexpr Message kValueBeyondArea = {
    "The object's stored properties end before this property's value. Property change "
    "cancelled.",
    "Mosskit - Property Error", kMbIconError};
// SetCheck comes to this message last: the bit could not be set, and the area is neither unwritten
// nor damaged, so what remains is an area too short for that position.
inline constexpr Message kCheckBoxBeyondArea = {
    "The object's stored properties end before this property's check box. Property change "
    "cancelled.",
    "Mosskit - Property Error", kMbIconError};
inline constexpr Message kRewriteOutOfMemory = {"Out of memory attempting to rewrite properties!",
                                                "Mosskit - Property Error", kMbIconError};
// CallGeneral also answers 0 when the host gives no general-purpose function, so a null from a
// resize request does not show which of the two happened.
inline constexpr Message kHostRefusedResize = {
    "NULL returned from EDITDATA reallocation. Property changed cancelled.",
    "Mosskit - Propery Error", kMbIconError};
// The property exports pass this to their guards, which show it through ShowQuietly: if showing it
// fails as well, that exception is swallowed and the export still gives its fallback.
inline constexpr Message kPropertySheetOutOfMemory = {
    "Out of memory while handling the property sheet.", "Mosskit - Property Error", kMbIconError};

}  // namespace messages

// Shows `message`, its text completed with `args` (printf conversions). Needs no
// allocation for a message with a limit and an untitled caption, so that it can
// report running out of memory; otherwise the text is whole.
void Show(const Message& message);
// Text from outside, such as the parser's error, belongs in `arg` and not in the message's text: a
// percent sign in an argument is printed as it stands, while one in the text would start a
// conversion.
void Show(const Message& message, const char* arg);
// The arguments follow the order of the conversions, %s and then %i, as kMissingResource has them.
void Show(const Message& message, const char* arg, int number);
// A plain literal 0 would fit both this overload and the one taking a pointer, and the call would
// not compile; 0u selects this one.
void Show(const Message& message, unsigned number);

}  // namespace tw
