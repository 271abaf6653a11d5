#include "core/interview_context.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

#include "core/text.h"
#include "platform/unicode/unicode.h"

namespace kelvora {
namespace {

// What a word or phrase of the table does. One entry may do several things ("neguje" negates
// what follows it and, as an answer, what precedes it).
enum Role : std::uint32_t {
    CVD_EVENT = 1u << 0,   // infarction, ACS, stroke, revascularisation, stent: never missed
    CVD = 1u << 1,         // other established atherosclerotic disease
    CVD_FAMILY = 1u << 2,  // too vague for the patient's own diagnosis, enough for a relative's
    REVASC = 1u << 3,      // a planned procedure already implies documented coronary disease
    CANCER = 1u << 4,
    CANCER_IF_ORGAN = 1u << 5,  // "ca" is also "circa": cancer only before an organ
    ORGAN_BOWEL = 1u << 6,
    ORGAN_BREAST = 1u << 7,
    ORGAN = 1u << 8,
    RELATIVE = 1u << 9,
    FAMILY_HEADER = 1u << 10,  // "wywiad rodzinny", "w rodzinie": the whole list is the family's
    OTHER_PERSON = 1u << 11,   // spouse, friend: not the patient, not a blood relative
    PATIENT = 1u << 12,
    AFTER_EVENT = 1u << 13,  // "po", "st. po", "s/p": the patient's own past event
    HISTORY = 1u << 14,      // "przebyty", "miał"
    NEG_LIST = 1u << 15,     // negates the rest of its clause, a list included
    NEG_PHRASE = 1u << 16,   // negates the rest of its comma-separated piece
    NEG_NEXT = 1u << 17,     // negates the word right after it
    NEG_POST = 1u << 18,     // negates the term shortly before it
    NEG_ANSWER = 1u << 19,   // "nie" closing a piece: "Zawał serca: nie"
    HYP = 1u << 20,          // risk, suspicion, prevention, education, tests to exclude
    PLAN = 1u << 21,         // planned or referred, not yet done
    HYP_POST = 1u << 22,
    TERMINATOR = 1u << 23,  // conjunctions that end a scope
    ALSO = 1u << 24,        // "ojciec również": the relative shares the terms before
    AFFIRM = 1u << 25,      // "tak", "rozpoznano"
    EXCEPT = 1u << 26,      // "poza", "oprócz": ends a negated list
    PSEUDO = 1u << 27,      // a phrase that only looks like a term or a relative
    GENITIVE = 1u << 28,    // "pacjenta", "pacjentki": after a person, whose person it is
    HOUSEHOLD = 1u << 29,   // "z rodziną": a relative only within its own piece
    AND = 1u << 30,         // "u pacjenta i u brata": both have it
    TOWARDS = 1u << 31,     // "w kierunku": after a family header it names the family's disease
};

constexpr std::uint32_t TERM = CVD_EVENT | CVD | CVD_FAMILY | CANCER | CANCER_IF_ORGAN;
constexpr std::uint32_t ANY_ORGAN = ORGAN | ORGAN_BOWEL | ORGAN_BREAST;
constexpr std::uint32_t CUE = RELATIVE | FAMILY_HEADER | OTHER_PERSON | PATIENT;

struct Entry {
    std::string_view pattern;  // words separated by blanks; "x*" matches words that begin "x"
    std::uint32_t roles;
};

// The one table of the interview reader. Patterns are lower case and carry their Polish letters:
// a word typed without diacritics matches them too ("zawal", "udaru mozgu"), while a word typed
// with a diacritic where the pattern has none does not ("rąk" is not "rak"). "*" takes every
// inflection ("zawał*": zawał, zawału, zawale, zawały, zawałów). Punctuation inside a pattern is
// its own word ("st . po", "s / p"); a hyphen between letters splits the word ("by-pass").
//
// Own established cardiovascular disease follows the ESC 2021 prevention guideline's documented
// atherosclerotic cardiovascular disease (ASCVD), clinical or unequivocal on imaging:
// - counted, and never missed (CVD_EVENT): myocardial infarction (also "stan pozawałowy",
//   "blizna pozawałowa"), acute coronary syndrome (OZW, STEMI, NSTEMI, unstable angina), coronary
//   and other arterial revascularisation (PCI, PTCA, POBA, angioplasty, CABG, bypass, stents,
//   carotid endarterectomy, thrombectomy) and stroke. Haemorrhagic stroke is counted as well:
//   the guideline means ischaemic stroke, but a note often does not say which, and no stroke
//   patient is one for whom SCORE2 is meant.
// - counted (CVD): TIA (the guideline lists it with stroke), chronic coronary disease (ChNS,
//   choroba wieńcowa, stable angina, ischaemic cardiomyopathy, chronic coronary syndrome),
//   peripheral artery disease (claudication, limb ischaemia, atherosclerosis of the arteries),
//   aortic aneurysm, and atherosclerotic plaque or carotid stenosis found on imaging.
// - not counted: coronary angiography by itself (a test, whatever its result; its findings are
//   read on their own), intima-media thickness, hypertension, atrial fibrillation, heart failure,
//   valve disease, venous thrombosis, chest pain and "dolegliwości wieńcowe" (symptoms).
// - A relative's cardiovascular disease also counts in vaguer words (CVD_FAMILY: "choroby serca",
//   "obciążony kardiologicznie", sudden cardiac death), the wording of the family questionnaire.
//   Every relative counts, without an age limit: the notes seldom give one.
// - A planned or considered revascularisation counts as the patient's disease (only documented
//   coronary disease is referred for CABG or PCI); a suspected one, one "to be excluded" or an
//   "ewentualne PCI" does not.
constexpr Entry TABLE[] = {
    // Myocardial infarction and acute coronary syndromes.
    {"zawał*", CVD_EVENT},
    {"zawał* serca", CVD_EVENT},
    {"zawał* mięśnia sercowego", CVD_EVENT},
    {"zawał* m . sercow*", CVD_EVENT},
    {"zawał* m sercow*", CVD_EVENT},
    {"zaw . serca", CVD_EVENT},
    {"zaw serca", CVD_EVENT},
    {"zaw . m . sercow*", CVD_EVENT},
    {"pozawałow*", CVD_EVENT},
    {"stemi", CVD_EVENT},
    {"nstemi", CVD_EVENT},
    {"ozw", CVD_EVENT},
    {"acs", CVD_EVENT},
    {"ostr* zespół* wieńcow*", CVD_EVENT},
    {"niestabiln* dławic*", CVD_EVENT},
    {"niestabiln* dławic* piersiow*", CVD_EVENT},
    // Stroke.
    {"udar*", CVD_EVENT},
    {"udar* mózgu", CVD_EVENT},
    {"udar* niedokrwienn*", CVD_EVENT},
    {"udar* niedokrwienn* mózgu", CVD_EVENT},
    {"udar* krwotoczn*", CVD_EVENT},
    {"udar* krwotoczn* mózgu", CVD_EVENT},
    {"poudarow*", CVD_EVENT},
    {"udar* ciepln*", PSEUDO},
    {"udar* słoneczn*", PSEUDO},
    // Revascularisation, stents and bypasses.
    {"pci", CVD_EVENT | REVASC},
    {"ppci", CVD_EVENT | REVASC},
    {"ptca", CVD_EVENT | REVASC},
    {"poba", CVD_EVENT | REVASC},
    {"cabg", CVD_EVENT | REVASC},
    {"angioplasty*", CVD_EVENT | REVASC},
    {"angioplasty* wieńcow*", CVD_EVENT | REVASC},
    {"koronaroplasty*", CVD_EVENT | REVASC},
    {"rewaskularyzac*", CVD_EVENT | REVASC},
    {"rewaskularyzac* wieńcow*", CVD_EVENT | REVASC},
    {"bypass*", CVD_EVENT | REVASC},
    {"by pass*", CVD_EVENT | REVASC},
    {"bajpas*", CVD_EVENT | REVASC},
    {"pomost*", CVD_EVENT | REVASC},
    {"pomost* aortalno wieńcow*", CVD_EVENT | REVASC},
    {"stent*", CVD_EVENT | REVASC},
    {"stencie", CVD_EVENT | REVASC},
    {"zastentow*", CVD_EVENT | REVASC},
    {"implantacj* stent*", CVD_EVENT | REVASC},
    {"endarterektomi*", CVD_EVENT | REVASC},
    {"stent* moczowod*", PSEUDO},
    {"stent* w moczowodzie", PSEUDO},
    {"stent* dj", PSEUDO},
    {"stent* żółciow*", PSEUDO},
    {"stent* w drogach żółciowych", PSEUDO},
    {"stent* do dróg żółciowych", PSEUDO},
    {"stent* w przełyku", PSEUDO},
    {"stent* przełyk*", PSEUDO},
    {"stent* jelitow*", PSEUDO},
    {"stent* w jelicie", PSEUDO},
    {"trombektomi*", CVD_EVENT | REVASC},
    // TIA.
    {"tia", CVD},
    {"przemijając* niedokrwien*", CVD},
    {"przemijając* niedokrwien* mózgu", CVD},
    {"przemijając* atak* niedokrwienn*", CVD},
    {"przejściow* atak* niedokrwienn*", CVD},
    {"przejściow* niedokrwien* mózgu", CVD},
    {"napad* przemijając* niedokrwien*", CVD},
    // Chronic coronary disease.
    {"chns", CVD},
    {"chorób* niedokrwienn* serca", CVD},
    {"chorób* wieńcow*", CVD},
    {"niewydolnoś* wieńcow*", CVD},
    {"zespół* wieńcow*", CVD},
    {"przewlekł* zespół* wieńcow*", CVD},
    {"dławic*", CVD},
    {"dławic* piersiow*", CVD},
    {"dusznic* bolesn*", CVD},
    {"angina pectoris", CVD},
    {"kardiomiopati* niedokrwienn*", CVD},
    {"miażdżycow* chorób* serca", CVD},
    // Peripheral artery disease, aorta, plaque on imaging.
    {"chromani* przestankow*", CVD},
    {"miażdżyc* tętnic*", CVD},
    {"miażdżyc* zarostow*", CVD},
    {"blaszk* miażdżycow*", CVD},
    {"zmian* miażdżycow*", CVD},
    {"chorób* tętnic* obwodow*", CVD},
    {"pad", CVD},
    {"niedokrwien* kończyn*", CVD},
    {"krytyczn* niedokrwien*", CVD},
    {"tętniak* aorty", CVD},
    {"tętniak* aorty brzusznej", CVD},
    {"aaa", CVD},
    {"zwężeni* tętnic* szyjn*", CVD},
    {"zwężeni* t . szyjn*", CVD},
    // ICD-10 codes written into the note, as the diagnoses rule reads them.
    {"i20*", CVD},
    {"i21*", CVD_EVENT},
    {"i22*", CVD_EVENT},
    {"i23*", CVD_EVENT},
    {"i24*", CVD_EVENT},
    {"i25*", CVD},
    {"i63*", CVD_EVENT},
    {"i64*", CVD_EVENT},
    {"i65*", CVD},
    {"i66*", CVD},
    {"i69*", CVD_EVENT},
    {"i70*", CVD},
    {"i71*", CVD},
    {"i73*", CVD},
    {"i74*", CVD},
    // Cardiovascular disease in the words of the family history.
    {"chorób* serca", CVD_FAMILY},
    {"chorób* sercow*", CVD_FAMILY},
    {"chorób* układu krążenia", CVD_FAMILY},
    {"chorób* ukł . krążenia", CVD_FAMILY},
    {"chorób* sercowo naczyniow*", CVD_FAMILY},
    {"na serce", CVD_FAMILY},
    {"kardiologiczn*", CVD_FAMILY},
    {"nagł* zgon*", CVD_FAMILY},
    {"nagł* zgon* sercow*", CVD_FAMILY},
    {"zgon* sercow*", CVD_FAMILY},
    {"nagł* śmier* sercow*", CVD_FAMILY},

    // Cancer: a cancer word, made bowel or breast cancer by an organ shortly after it.
    {"rak", CANCER},
    {"raka", CANCER},
    {"rakiem", CANCER},
    {"raku", CANCER},
    {"raki", CANCER},
    {"raków", CANCER},
    {"rakach", CANCER},
    {"rakami", CANCER},
    {"nowotw*", CANCER},
    {"npl", CANCER},
    {"neo", CANCER},
    {"carcinoma", CANCER},
    {"adenocarcinoma", CANCER},
    {"ca", CANCER_IF_ORGAN},
    {"guz* złośliw*", CANCER},
    {"białaczk*", CANCER},
    {"chłoniak*", CANCER},
    {"czerniak*", CANCER},
    {"szpiczak*", CANCER},
    {"mięsak*", CANCER},
    {"glejak*", CANCER},
    {"onkologiczn*", CANCER},
    {"crc", CANCER | ORGAN_BOWEL},
    {"mastektomi*", CANCER | ORGAN_BREAST},
    {"amputacj* piersi", CANCER | ORGAN_BREAST},
    {"jelit*", ORGAN_BOWEL},
    {"jelicie", ORGAN_BOWEL},
    {"j . grub*", ORGAN_BOWEL},
    {"okrężnic*", ORGAN_BOWEL},
    {"odbytnic*", ORGAN_BOWEL},
    {"esic*", ORGAN_BOWEL},
    {"kątnic*", ORGAN_BOWEL},
    {"kolorektaln*", ORGAN_BOWEL},
    {"colon*", ORGAN_BOWEL},
    {"coli", ORGAN_BOWEL},
    {"recti", ORGAN_BOWEL},
    {"rectum", ORGAN_BOWEL},
    {"piersi", ORGAN_BREAST},
    {"sutk*", ORGAN_BREAST},
    {"mammae", ORGAN_BREAST},
    {"gruczoł* piersiow*", ORGAN_BREAST},
    {"gruczoł* sutkow*", ORGAN_BREAST},
    {"płuc*", ORGAN},
    {"pulmo*", ORGAN},
    {"prostat*", ORGAN},
    {"gruczoł* krokow*", ORGAN},
    {"żołąd*", ORGAN},
    {"ventriculi", ORGAN},
    {"trzustk*", ORGAN},
    {"pancreatis", ORGAN},
    {"jajnik*", ORGAN},
    {"ovarii", ORGAN},
    {"nerk*", ORGAN},
    {"renis", ORGAN},
    {"pęcherz*", ORGAN},
    {"tarczyc*", ORGAN},
    {"krtani", ORGAN},
    {"wątrob*", ORGAN},
    {"przełyk*", ORGAN},
    {"szyjk*", ORGAN},
    {"macic*", ORGAN},
    {"cervicis", ORGAN},
    {"endometri*", ORGAN},
    {"skóry", ORGAN},
    {"mózgu", ORGAN},

    // Relatives (blood relatives: the family flags count them).
    {"matka", RELATIVE},
    {"matki", RELATIVE},
    {"matce", RELATIVE},
    {"matkę", RELATIVE},
    {"matką", RELATIVE},
    {"matek", RELATIVE},
    {"mama", RELATIVE},
    {"mamy", RELATIVE},
    {"mamie", RELATIVE},
    {"mamę", RELATIVE},
    {"mamą", RELATIVE},
    {"mamusia", RELATIVE},
    {"ojciec", RELATIVE},
    {"ojca", RELATIVE},
    {"ojcu", RELATIVE},
    {"ojcem", RELATIVE},
    {"ojcowie", RELATIVE},
    {"tata", RELATIVE},
    {"taty", RELATIVE},
    {"tacie", RELATIVE},
    {"tatę", RELATIVE},
    {"tatą", RELATIVE},
    {"tato", RELATIVE},
    {"tatuś", RELATIVE},
    {"brat", RELATIVE},
    {"brata", RELATIVE},
    {"bratu", RELATIVE},
    {"bratem", RELATIVE},
    {"bracie", RELATIVE},
    {"bracia", RELATIVE},
    {"braci", RELATIVE},
    {"braćmi", RELATIVE},
    {"siostra", RELATIVE},
    {"siostry", RELATIVE},
    {"siostrze", RELATIVE},
    {"siostrę", RELATIVE},
    {"siostrą", RELATIVE},
    {"sióstr", RELATIVE},
    {"siostrami", RELATIVE},
    {"syn", RELATIVE},
    {"syna", RELATIVE},
    {"synowi", RELATIVE},
    {"synem", RELATIVE},
    {"synu", RELATIVE},
    {"synowie", RELATIVE},
    {"synów", RELATIVE},
    {"córka", RELATIVE},
    {"córki", RELATIVE},
    {"córce", RELATIVE},
    {"córkę", RELATIVE},
    {"córką", RELATIVE},
    {"córek", RELATIVE},
    {"córkami", RELATIVE},
    {"dziadek", RELATIVE},
    {"dziadka", RELATIVE},
    {"dziadkowi", RELATIVE},
    {"dziadkiem", RELATIVE},
    {"dziadku", RELATIVE},
    {"dziadkowie", RELATIVE},
    {"dziadków", RELATIVE},
    {"babcia", RELATIVE},
    {"babci", RELATIVE},
    {"babcię", RELATIVE},
    {"babcią", RELATIVE},
    {"babka", RELATIVE},
    {"babki", RELATIVE},
    {"babce", RELATIVE},
    {"babkę", RELATIVE},
    {"wujek", RELATIVE},
    {"wujka", RELATIVE},
    {"wujkowi", RELATIVE},
    {"wujkiem", RELATIVE},
    {"wuj", RELATIVE},
    {"wuja", RELATIVE},
    {"ciotka", RELATIVE},
    {"ciotki", RELATIVE},
    {"ciotce", RELATIVE},
    {"ciotkę", RELATIVE},
    {"ciotką", RELATIVE},
    {"ciocia", RELATIVE},
    {"cioci", RELATIVE},
    {"ciocię", RELATIVE},
    {"stryj", RELATIVE},
    {"stryja", RELATIVE},
    {"stryjek", RELATIVE},
    {"stryjka", RELATIVE},
    {"rodzice", RELATIVE},
    {"rodziców", RELATIVE},
    {"rodzicach", RELATIVE},
    {"rodzicami", RELATIVE},
    {"rodzic", RELATIVE},
    {"rodzeństwo", RELATIVE},
    {"rodzeństwa", RELATIVE},
    {"rodzeństwie", RELATIVE},
    {"krewny", RELATIVE},
    {"krewna", RELATIVE},
    {"krewnego", RELATIVE},
    {"krewnej", RELATIVE},
    {"krewni", RELATIVE},
    {"krewnych", RELATIVE},
    {"kuzyn", RELATIVE},
    {"kuzyna", RELATIVE},
    {"kuzynka", RELATIVE},
    {"kuzynki", RELATIVE},
    {"bratanek", RELATIVE},
    {"bratanka", RELATIVE},
    {"bratanica", RELATIVE},
    {"siostrzeniec", RELATIVE},
    {"siostrzenica", RELATIVE},
    {"wnuk", RELATIVE},
    {"wnuczka", RELATIVE},
    {"dzieci", RELATIVE},
    {"dziecko", RELATIVE},
    {"rodzina", RELATIVE | HOUSEHOLD},
    {"rodziny", RELATIVE | HOUSEHOLD},
    {"rodzinie", RELATIVE | HOUSEHOLD},
    {"rodzinę", RELATIVE | HOUSEHOLD},
    {"rodziną", RELATIVE | HOUSEHOLD},
    // Headers: what follows them is the family's.
    {"wywiad* rodzinn*", FAMILY_HEADER},
    {"wyw . rodz .", FAMILY_HEADER},
    {"wyw . rodz", FAMILY_HEADER},
    {"wyw rodz", FAMILY_HEADER},
    {"obc . rodz .", FAMILY_HEADER},
    {"w rodzinie", FAMILY_HEADER},
    {"rodzinnie", FAMILY_HEADER},
    {"obciążeni* rodzinn*", FAMILY_HEADER},
    {"obciążon* rodzinn*", FAMILY_HEADER},
    {"obciążon* wywiad* rodzinn*", FAMILY_HEADER},
    {"rodzinn* obciążeni*", FAMILY_HEADER},
    // Look like relatives or family words, are not.
    {"siostr* środowiskow*", PSEUDO},
    {"siostr* oddziałow*", PSEUDO},
    {"siostr* zabiegow*", PSEUDO},
    {"siostr* przełożon*", PSEUDO},
    {"lekarz* rodzinn*", PSEUDO},
    {"medycyn* rodzinn*", PSEUDO},
    {"hipercholesterolemi* rodzinn*", PSEUDO},
    {"rodzinn* hipercholesterolemi*", PSEUDO},
    {"dyslipidemi* rodzinn*", PSEUDO},
    {"polipowatoś* rodzinn*", PSEUDO},
    {"rodzinn* polipowatoś*", PSEUDO},
    // Other people.
    {"żona", OTHER_PERSON},
    {"żony", OTHER_PERSON},
    {"żonie", OTHER_PERSON},
    {"żonę", OTHER_PERSON},
    {"żoną", OTHER_PERSON},
    {"mąż", OTHER_PERSON},
    {"męża", OTHER_PERSON},
    {"mężowi", OTHER_PERSON},
    {"mężem", OTHER_PERSON},
    {"mężu", OTHER_PERSON},
    {"partner*", OTHER_PERSON},
    {"konkubin*", OTHER_PERSON},
    {"narzeczon*", OTHER_PERSON},
    {"koleżank*", OTHER_PERSON},
    {"kolega", OTHER_PERSON},
    {"kolegi", OTHER_PERSON},
    {"znajom*", OTHER_PERSON},
    {"sąsiad*", OTHER_PERSON},
    {"teść", OTHER_PERSON},
    {"teścia", OTHER_PERSON},
    {"teściow*", OTHER_PERSON},
    {"szwagier", OTHER_PERSON},
    {"szwagra", OTHER_PERSON},
    {"szwagierk*", OTHER_PERSON},
    {"bratowa", OTHER_PERSON},
    {"synowa", OTHER_PERSON},
    {"zięć", OTHER_PERSON},
    {"zięcia", OTHER_PERSON},
    // The patient.
    {"pacjent", PATIENT},
    {"pacjenta", PATIENT | GENITIVE},
    {"pacjentowi", PATIENT},
    {"pacjentem", PATIENT},
    {"pacjencie", PATIENT},
    {"pacjentka", PATIENT},
    {"pacjentki", PATIENT | GENITIVE},
    {"pacjentce", PATIENT},
    {"pacjentkę", PATIENT},
    {"pacjentką", PATIENT},
    {"pacj", PATIENT},
    {"pacj .", PATIENT},
    {"chory", PATIENT},
    {"chora", PATIENT},
    {"chorego", PATIENT | GENITIVE},
    {"chorej", PATIENT | GENITIVE},
    {"sam", PATIENT},
    {"sama", PATIENT},
    {"osobiście", PATIENT},
    {"wywiad* własn*", PATIENT},
    {"u siebie", PATIENT},
    {"badany", PATIENT},
    {"badana", PATIENT},
    // The patient's own past.
    {"po", AFTER_EVENT},
    {"st . po", AFTER_EVENT},
    {"st po", AFTER_EVENT},
    {"st . p .", AFTER_EVENT},
    {"st . p", AFTER_EVENT},
    {"stan po", AFTER_EVENT},
    {"stanie po", AFTER_EVENT},
    {"s / p", AFTER_EVENT},
    {"po przebyt*", AFTER_EVENT},
    {"przebyt*", HISTORY},
    {"przeb .", HISTORY},
    {"przeb", HISTORY},
    {"przebył*", HISTORY},
    {"przeszedł", HISTORY},
    {"przeszła", HISTORY},
    {"przechorował*", HISTORY},
    {"doznał*", HISTORY},
    {"miał", HISTORY},
    {"miała", HISTORY},
    // Negation.
    {"nie", NEG_NEXT | NEG_ANSWER},
    {"neguje", NEG_LIST | NEG_POST},
    {"negował*", NEG_LIST | NEG_POST},
    {"negowano", NEG_LIST | NEG_POST},
    {"zaprzecza", NEG_LIST | NEG_POST},
    {"nie przebył*", NEG_LIST | NEG_POST},
    {"nie przebyt*", NEG_LIST | NEG_POST},
    {"nie przechodził*", NEG_LIST | NEG_POST},
    {"nie chorował*", NEG_LIST | NEG_POST},
    {"nie choruje", NEG_LIST},
    {"nie miał*", NEG_LIST | NEG_POST},
    {"nigdy nie", NEG_LIST},
    {"nie był* leczon*", NEG_LIST},
    {"nie leczon*", NEG_LIST},
    {"nie ma", NEG_PHRASE},
    {"nie stwierdza się", NEG_LIST | NEG_POST},
    {"nie stwierdzono", NEG_LIST | NEG_POST},
    {"nie stwierdzano", NEG_LIST | NEG_POST},
    {"nie stwierdził*", NEG_LIST | NEG_POST},
    {"nie rozpoznano", NEG_LIST | NEG_POST},
    {"nie odnotowano", NEG_LIST | NEG_POST},
    {"nie obserwowano", NEG_LIST | NEG_POST},
    {"nie podaje", NEG_LIST | NEG_POST},
    {"nie zgłasza", NEG_LIST | NEG_POST},
    {"nie było", NEG_LIST | NEG_POST},
    {"nie występował*", NEG_LIST | NEG_POST},
    {"nie występuj*", NEG_LIST | NEG_POST},
    {"nie potwierdzono", NEG_POST},
    {"nie potwierdzon*", NEG_POST},
    {"niepotwierdzon*", NEG_POST},
    {"nie dotyczy", NEG_POST},
    {"wykluczono", NEG_LIST | NEG_POST},
    {"wyklucza się", NEG_LIST | NEG_POST},
    {"wykluczon*", NEG_LIST | NEG_POST},
    {"negatywn*", NEG_POST},
    {"ujemn*", NEG_POST},
    {"nieobecn*", NEG_POST},
    {"nieobciążon*", NEG_PHRASE | NEG_POST},
    {"bez", NEG_PHRASE},
    {"bez cech", NEG_PHRASE},
    {"brak", NEG_PHRASE | NEG_POST},
    {"brak cech", NEG_PHRASE},
    {"brak :", NEG_LIST},
    {"bez :", NEG_LIST},
    // Hypothetical, suspected, prevented, to be excluded.
    {"ryzyk*", HYP},
    {"profilakty*", HYP},
    {"prewencj*", HYP},
    {"zapobieg*", HYP},
    {"podejrz*", HYP | HYP_POST},
    {"susp*", HYP | HYP_POST},
    {"w celu wykluczenia", HYP},
    {"w celu kwalifikacji", HYP},
    {"do wykluczenia", HYP | HYP_POST},
    {"wykluczenia", HYP},
    {"wykluczyć", HYP},
    {"nie wykluczono", HYP | HYP_POST},
    {"nie można wykluczyć", HYP | HYP_POST},
    {"nie wyklucza", HYP | HYP_POST},
    {"w kierunku", HYP | TOWARDS},
    {"obaw*", HYP},
    {"strach*", HYP},
    {"boi się", HYP},
    {"lęk*", HYP},
    {"edukacj*", HYP},
    {"objaw*", HYP},
    {"ewentualn*", HYP},
    {"ew .", HYP},
    {"możliw*", HYP},
    {"zagroż*", HYP},
    {"pyta o", HYP},
    {"omówi*", HYP},
    {"diagnosty*", HYP},
    {"diagnozowan*", HYP},
    {"przesiew*", HYP},
    {"skryning*", HYP},
    {"screening*", HYP},
    {"różnicowan*", HYP},
    {"w razie", HYP},
    {"gdyby", HYP},
    {"jeśli", HYP},
    {"jeżeli", HYP},
    {"do weryfikacji", HYP_POST},
    {"wątpliw*", HYP | HYP_POST},
    {"niepewn*", HYP | HYP_POST},
    {"?", HYP_POST},
    // Planned: hypothetical, except for a revascularisation.
    {"planowan*", PLAN},
    {"zaplanowan*", PLAN},
    {"skierowan*", PLAN},
    {"skierowano", PLAN},
    {"kierowan*", PLAN},
    {"oczekuj*", PLAN},
    {"czeka", PLAN},
    {"kwalifikacj*", PLAN},
    {"kwalifikowan*", PLAN},
    {"zakwalifikowan*", PLAN},
    {"rozważ*", PLAN},
    {"do rozważenia", PLAN},
    {"zlecon*", PLAN},
    {"w sprawie", PLAN},
    // Scope ends, answers and exceptions.
    {"ale", TERMINATOR},
    {"jednak", TERMINATOR},
    {"jednakże", TERMINATOR},
    {"natomiast", TERMINATOR},
    {"a", TERMINATOR},
    {"lecz", TERMINATOR},
    {"zaś", TERMINATOR},
    {"choć", TERMINATOR},
    {"chociaż", TERMINATOR},
    {"aczkolwiek", TERMINATOR},
    {"ponadto", TERMINATOR},
    {"i", AND},
    {"oraz", AND},
    {"poza tym", TERMINATOR},
    {"oprócz tego", TERMINATOR},
    {"za to", TERMINATOR},
    {"również", ALSO},
    {"także", ALSO},
    {"też", ALSO},
    {"podobnie", ALSO},
    {"tak samo", ALSO},
    {"tak jak", ALSO},
    {"jak", ALSO},
    {"tak", AFFIRM},
    {"potwierdzon*", AFFIRM},
    {"potwierdzono", AFFIRM},
    {"rozpoznan*", AFFIRM},
    {"poza", EXCEPT},
    {"oprócz", EXCEPT},
    {"z wyjątkiem", EXCEPT},
};

// Words after which a full stop does not end the sentence.
constexpr std::string_view ABBREVIATIONS[] = {
    "st",   "zaw",  "wyw", "rodz", "przeb", "ok", "np",  "tzw",  "ew",   "podejrz",
    "pacj", "dr",   "im",  "nr",   "ul",    "tj", "ur",  "godz", "mies", "tyg",
    "hist", "prof", "lek", "dn",   "wg",    "ca", "obc", "ukł",  "ukl",  "m.in"};

// Longest word the table can match; longer runs of letters are never terms.
constexpr std::size_t MAX_WORD_BYTES = 64;

char32_t fold(char32_t cp) {
    switch (cp) {
        case U'ą':
            return U'a';
        case U'ć':
            return U'c';
        case U'ę':
            return U'e';
        case U'ł':
            return U'l';
        case U'ń':
            return U'n';
        case U'ó':
            return U'o';
        case U'ś':
            return U's';
        case U'ź':
        case U'ż':
            return U'z';
        default:
            return cp;
    }
}

std::u32string code_points(std::string_view text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const Utf8CodePoint d = decode_utf8_at(text, i);
        out += d.len == 0 ? char32_t(0xFFFD) : d.cp;
        i += d.len == 0 ? 1 : d.len;
    }
    return out;
}

bool is_dash(char32_t cp) { return cp == U'-' || (cp >= 0x2010 && cp <= 0x2015) || cp == 0x2212; }

enum class Kind : std::uint8_t { word, punct, newline };

struct Token {
    Kind kind = Kind::word;
    std::u32string lower;            // the word lower-cased; for punctuation its one character
    std::size_t begin = 0, end = 0;  // bytes of the text
    int newlines = 0;                // a newline token: how many line breaks in a row
    bool number = false;
    bool year = false;
};

std::vector<Token> tokenize(std::string_view text) {
    std::vector<Token> out;
    std::size_t word_begin = std::string::npos;
    const auto end_word = [&](std::size_t at) {
        if (word_begin == std::string::npos) return;
        Token t;
        t.begin = word_begin;
        t.end = at;
        const std::string_view w = text.substr(word_begin, at - word_begin);
        if (w.size() <= MAX_WORD_BYTES) t.lower = code_points(py_lower(w));
        t.number = std::all_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; });
        t.year = w.size() >= 4 && (w.substr(0, 2) == "19" || w.substr(0, 2) == "20") &&
                 std::all_of(w.begin(), w.begin() + 4, [](char c) { return c >= '0' && c <= '9'; });
        out.push_back(std::move(t));
        word_begin = std::string::npos;
    };
    for (std::size_t i = 0; i < text.size();) {
        const Utf8CodePoint d = decode_utf8_at(text, i);
        const std::size_t len = d.len == 0 ? 1 : d.len;
        const char32_t cp = d.len == 0 ? char32_t(0xFFFD) : d.cp;
        const std::size_t next_at = i + len;
        if (d.len != 0 && unicode::is_letter_or_number(cp)) {
            if (word_begin == std::string::npos) word_begin = i;
        } else {
            const bool glued_dash = is_dash(cp) && word_begin != std::string::npos &&
                                    next_at < text.size() &&
                                    unicode::is_letter_or_number(decode_utf8_at(text, next_at).cp);
            end_word(i);
            if (cp == U'\n') {
                if (!out.empty() && out.back().kind == Kind::newline) {
                    ++out.back().newlines;
                    out.back().end = next_at;
                } else {
                    Token t;
                    t.kind = Kind::newline;
                    t.begin = i;
                    t.end = next_at;
                    t.newlines = 1;
                    out.push_back(std::move(t));
                }
            } else if (!glued_dash && !is_py_space(cp)) {
                Token t;
                t.kind = Kind::punct;
                t.lower = std::u32string(1, is_dash(cp) ? U'-' : cp);
                t.begin = i;
                t.end = next_at;
                out.push_back(std::move(t));
            }
        }
        i = next_at;
    }
    end_word(text.size());
    return out;
}

struct PatternWord {
    std::u32string text;
    bool prefix = false;
    bool punct = false;
};

struct CompiledEntry {
    std::vector<PatternWord> words;
    std::uint32_t roles = 0;
};

// A pattern letter with a Polish diacritic accepts the plain letter too, not the other way.
bool letters_match(const std::u32string& word, const PatternWord& p) {
    if (p.prefix ? word.size() < p.text.size() : word.size() != p.text.size()) return false;
    for (std::size_t i = 0; i < p.text.size(); ++i) {
        const char32_t w = word[i], q = p.text[i];
        if (w != q && !(fold(q) != q && fold(q) == w)) return false;
    }
    return true;
}

bool word_matches(const Token& t, const PatternWord& p) {
    if (p.punct) return t.kind == Kind::punct && t.lower == p.text;
    return t.kind == Kind::word && !t.lower.empty() && letters_match(t.lower, p);
}

struct CompiledTable {
    std::vector<CompiledEntry> entries;
    std::array<std::vector<std::size_t>, 128> by_first;  // folded first character (ASCII)
    std::vector<std::size_t> others;
};

std::size_t bucket_of(char32_t cp) {
    const char32_t f = fold(cp);
    return f < 128 ? static_cast<std::size_t>(f) : 0;
}

const CompiledTable& table() {
    static const CompiledTable compiled = [] {
        CompiledTable t;
        for (const Entry& e : TABLE) {
            CompiledEntry c;
            c.roles = e.roles;
            std::size_t start = 0;
            while (start < e.pattern.size()) {
                std::size_t blank = e.pattern.find(' ', start);
                if (blank == std::string_view::npos) blank = e.pattern.size();
                std::string_view w = e.pattern.substr(start, blank - start);
                PatternWord p;
                if (w.size() > 1 && w.back() == '*') {
                    p.prefix = true;
                    w.remove_suffix(1);
                }
                p.text = code_points(w);
                p.punct = p.text.size() == 1 && !unicode::is_letter_or_number(p.text[0]);
                c.words.push_back(std::move(p));
                start = blank + 1;
            }
            const char32_t first = c.words.front().text.front();
            const std::size_t b = bucket_of(first);
            t.entries.push_back(std::move(c));
            (b == 0 ? t.others : t.by_first[b]).push_back(t.entries.size() - 1);
        }
        return t;
    }();
    return compiled;
}

// A run of tokens the table matched (roles != 0), or one token it did not.
struct Unit {
    std::size_t first = 0, last = 0;  // tokens, inclusive
    std::uint32_t roles = 0;
};

std::vector<Unit> match_units(const std::vector<Token>& tokens) {
    const CompiledTable& t = table();
    std::vector<Unit> units;
    for (std::size_t i = 0; i < tokens.size();) {
        const Token& tok = tokens[i];
        std::size_t best_len = 0;
        std::uint32_t best_roles = 0;
        if (tok.kind != Kind::newline && !tok.lower.empty()) {
            const auto try_bucket = [&](const std::vector<std::size_t>& bucket) {
                for (std::size_t index : bucket) {
                    const CompiledEntry& e = t.entries[index];
                    if (e.words.size() <= best_len || i + e.words.size() > tokens.size()) continue;
                    bool ok = true;
                    for (std::size_t k = 0; ok && k < e.words.size(); ++k)
                        ok = word_matches(tokens[i + k], e.words[k]);
                    if (ok) {
                        best_len = e.words.size();
                        best_roles = e.roles;
                    }
                }
            };
            const std::size_t b = bucket_of(tok.lower.front());
            if (b != 0) try_bucket(t.by_first[b]);
            try_bucket(t.others);
        }
        if (best_len == 0) {
            units.push_back({i, i, 0});
            ++i;
        } else {
            units.push_back({i, i + best_len - 1, best_roles});
            i += best_len;
        }
    }
    return units;
}

struct Reader {
    std::string_view text;
    std::vector<Token> tokens;
    std::vector<Unit> units;
    std::vector<InterviewMention> mentions;

    bool has(std::size_t u, std::uint32_t roles) const { return (units[u].roles & roles) != 0; }
    const Token& tok(std::size_t u) const { return tokens[units[u].first]; }
    bool plain(std::size_t u) const { return units[u].roles == 0; }
    bool is_punct(std::size_t u, char32_t c) const {
        return plain(u) && tok(u).kind == Kind::punct && tok(u).lower[0] == c;
    }
    bool is_word(std::size_t u) const { return plain(u) && tok(u).kind == Kind::word; }

    bool abbreviation_before(std::size_t u) const {
        if (u == 0 || !is_word(u - 1)) return false;
        const Token& w = tok(u - 1);
        if (w.number) {
            // "4.5", "12.05.2019": a full stop between figures written together.
            return u + 1 < units.size() && tok(u + 1).number && tok(u + 1).begin == tok(u).end &&
                   w.end == tok(u).begin;
        }
        if (w.lower.size() == 1) {
            // "t. szyjna", "j. grube", "m. sercowy" go on; "r." (roku), "l." (lat) and the end
            // of "r.ż." often end a sentence, except the "r." that begins "r.ż.".
            if (std::u32string_view(U"tjmpsavn").find(w.lower[0]) != std::u32string_view::npos)
                return true;
            return w.lower[0] == U'r' && u + 1 < units.size() && is_word(u + 1) &&
                   tok(u + 1).lower.size() == 1 &&
                   (tok(u + 1).lower[0] == U'ż' || tok(u + 1).lower[0] == U'z');
        }
        const std::u32string& l = w.lower;
        for (std::string_view a : ABBREVIATIONS)
            if (code_points(a) == l) return true;
        return false;
    }

    // Whether the unit ends a sentence.
    bool boundary(std::size_t u) const {
        if (!plain(u)) return false;
        const Token& t = tok(u);
        if (t.kind == Kind::newline) return true;
        if (t.kind != Kind::punct) return false;
        const char32_t c = t.lower[0];
        if (c == U';' || c == U'!') return true;
        if (c == U'.') return !abbreviation_before(u);
        return false;
    }

    void run();
    void sentence(std::size_t b, std::size_t e, bool question, bool& family_block);
    void clause(std::size_t b, std::size_t e, bool question_at_end, bool family_block);
};

void Reader::run() {
    tokens = tokenize(text);
    units = match_units(tokens);
    bool family_block = false;
    std::size_t start = 0;
    for (std::size_t u = 0; u <= units.size(); ++u) {
        const bool end = u == units.size();
        const bool question = !end && has(u, HYP_POST) && tok(u).kind == Kind::punct;
        if (!end && !boundary(u) && !question) continue;
        // "Zawał? Tak, 2015.": the question is answered, the term affirmed.
        bool answered = false;
        if (question) {
            std::size_t k = u + 1;
            while (k < units.size() && plain(k) && tok(k).kind != Kind::word) ++k;
            answered = k < units.size() && has(k, AFFIRM);
        }
        sentence(start, u, question && !answered, family_block);
        if (!end && tok(u).kind == Kind::newline && plain(u) && tok(u).newlines >= 2)
            family_block = false;  // a blank line ends a family section
        start = u + 1;
    }
}

void Reader::sentence(std::size_t b, std::size_t e, bool question, bool& family_block) {
    // Skip leading and trailing list marks.
    while (b < e && (is_punct(b, U'-') || is_punct(b, U'*'))) ++b;
    if (b >= e) return;
    const bool ends_with_colon = is_punct(e - 1, U':');
    bool only_family_words = ends_with_colon;
    for (std::size_t u = b; u + 1 < e && only_family_words; ++u)
        only_family_words = has(u, RELATIVE | FAMILY_HEADER);
    if (ends_with_colon) {
        // "Wywiad rodzinny:" on a line of its own opens a family section; another header
        // ("Choroby przewlekłe:") closes it.
        family_block = only_family_words && e - b > 1;
        if (e - b > 1 && only_family_words) return;
    }
    std::size_t start = b;
    for (std::size_t u = b; u <= e; ++u) {
        if (u < e && !has(u, TERMINATOR)) continue;
        if (u > start) clause(start, u, question && u == e, family_block);
        start = u + 1;
    }
}

void Reader::clause(std::size_t b, std::size_t e, bool question_at_end, bool family_block) {
    struct Piece {
        std::size_t b, e;
    };
    std::vector<Piece> pieces;
    std::size_t start = b;
    for (std::size_t u = b; u <= e; ++u) {
        if (u < e && !is_punct(u, U',')) continue;
        if (u > start) pieces.push_back({start, u});
        start = u + 1;
    }
    if (pieces.empty()) return;

    const auto last_content = [&](const Piece& p) {
        std::size_t u = p.e;
        while (u > p.b && (is_punct(u - 1, U')') || is_punct(u - 1, U'.'))) --u;
        return u;  // one past the last unit that is not a closing mark
    };
    const auto piece_has = [&](const Piece& p, std::uint32_t roles) {
        for (std::size_t u = p.b; u < p.e; ++u)
            if (has(u, roles)) return true;
        return false;
    };
    const auto has_year = [&](const Piece& p) {
        for (std::size_t u = p.b; u < p.e; ++u)
            if (is_word(u) && tok(u).year) return true;
        return false;
    };
    // A piece that states something of its own ends a negated list before it.
    const auto breaks_list = [&](const Piece& p) {
        return has_year(p) || has(p.b, AFTER_EVENT | HISTORY | EXCEPT | PATIENT) ||
               piece_has(p, AFFIRM);
    };
    // "Zawał, udar – neguje.": an answer after a dash or colon at the end of the clause.
    bool answer_negates_clause = false;
    {
        const Piece& last = pieces.back();
        const std::size_t u = last_content(last);
        if (u >= last.b + 2 && has(u - 1, NEG_POST | NEG_ANSWER) &&
            (is_punct(u - 2, U'-') || is_punct(u - 2, U':')))
            answer_negates_clause = true;
    }

    enum class State { none, patient, relative, relative_strong, other };
    State state = family_block ? State::relative_strong : State::none;
    bool state_piece_had_term = false;  // the piece that set the state named a disease
    bool state_shared = false;          // ... and shared the patient's ("podobnie jak ojciec")
    bool patient_named = false;         // the clause named the patient before
    std::vector<InterviewMention> previous_piece;

    for (std::size_t pi = 0; pi < pieces.size(); ++pi) {
        const Piece& p = pieces[pi];
        // Experiencer cues of the piece; "(ojciec) pacjenta" right after a person is a possessive.
        std::vector<std::size_t> cues;
        for (std::size_t u = p.b; u < p.e; ++u) {
            if (!has(u, CUE)) continue;
            if (has(u, GENITIVE) && u > p.b && has(u - 1, RELATIVE | OTHER_PERSON)) continue;
            cues.push_back(u);
        }
        std::vector<InterviewMention> found;
        bool any_term = false;
        for (std::size_t u = p.b; u < p.e; ++u) {
            if (!has(u, TERM)) continue;
            InterviewMention m;
            if (has(u, CANCER | CANCER_IF_ORGAN)) {
                m.topic = InterviewTopic::cancer;
                m.bowel = has(u, ORGAN_BOWEL);
                m.breast = has(u, ORGAN_BREAST);
                bool organ = false;
                for (std::size_t k = u + 1; k < p.e && k <= u + 6 && !has(k, TERM); ++k) {
                    if (has(k, CANCER_IF_ORGAN) || !has(k, ANY_ORGAN)) continue;
                    organ = true;
                    m.bowel = m.bowel || has(k, ORGAN_BOWEL);
                    m.breast = m.breast || has(k, ORGAN_BREAST);
                }
                if (has(u, CANCER_IF_ORGAN) && !(u + 1 < p.e && has(u + 1, ANY_ORGAN) && organ))
                    continue;
            } else {
                m.topic = has(u, CVD_EVENT | CVD) ? InterviewTopic::cardiovascular
                                                  : InterviewTopic::family_cardiovascular;
            }
            any_term = true;

            // The patient's own past event right before the term: "st. po zawale", "po
            // przebytym rozległym zawale".
            std::size_t after_event = std::string::npos;
            for (std::size_t k = u; k > p.b && k + 3 > u; --k)
                if (has(k - 1, AFTER_EVENT)) {
                    after_event = k - 1;
                    break;
                }
            std::size_t phrase_from = u;
            if (after_event != std::string::npos)
                phrase_from = after_event;
            else if (u > p.b && has(u - 1, HISTORY))
                phrase_from = u - 1;
            m.phrase = std::string(text.substr(tok(phrase_from).begin,
                                               tokens[units[u].last].end - tok(phrase_from).begin));

            // Negation before the term in the piece; a past event that the negation does not
            // reach ("neguje dolegliwości po zawale") stays affirmed.
            if (u > p.b && has(u - 1, NEG_NEXT)) m.negated = true;
            for (std::size_t t = p.b; t < u && !m.negated; ++t) {
                if (!has(t, NEG_LIST | NEG_PHRASE)) continue;
                const bool event_beyond = after_event != std::string::npos && after_event > t + 1;
                if (!event_beyond) m.negated = true;
            }
            // A negated list from an earlier piece: "Neguje zawał, udar, cukrzycę."
            for (std::size_t q = pi; q-- > 0 && !m.negated;) {
                if (breaks_list(pieces[q + 1])) break;
                if (piece_has(pieces[q], NEG_LIST)) m.negated = true;
            }
            // An answer shortly after the term: "Zawał serca: nie", "udar – neguje". After the
            // patient's own past event only an answer closing the piece counts ("Po zawale –
            // nie"), not "po zawale neguje dolegliwości".
            {
                const std::size_t last = last_content(p);
                for (std::size_t t = u + 1; t < p.e && t <= u + 5 && !m.negated; ++t) {
                    if (has(t, AFFIRM | TERM)) break;
                    const bool answer =
                        t + 1 == last &&
                        (has(t, NEG_ANSWER) ||
                         (has(t, NEG_POST) && (is_punct(t - 1, U'-') || is_punct(t - 1, U':'))));
                    if (answer || (has(t, NEG_POST) && after_event == std::string::npos))
                        m.negated = true;
                }
            }
            if (answer_negates_clause && pi + 1 < pieces.size() && !has_year(p) &&
                after_event == std::string::npos && !piece_has(p, AFFIRM))
                m.negated = true;

            // Hypothetical: a trigger before the term in its piece, or a question or a
            // suspicion right after it. A past event or a diagnosis after the trigger wins; a
            // dash ends its reach ("pyta o badania – ojciec zmarł na raka").
            for (std::size_t t = p.b; t < u && !m.hypothetical; ++t) {
                const bool trigger =
                    (has(t, HYP) && !(has(t, TOWARDS) && t > p.b && has(t - 1, FAMILY_HEADER))) ||
                    (has(t, PLAN) && !has(u, REVASC));
                if (!trigger) continue;
                bool overridden = after_event != std::string::npos && after_event > t;
                for (std::size_t k = t + 1; k < u && !overridden; ++k)
                    overridden = has(k, AFFIRM) || is_punct(k, U'-');
                if (!overridden) m.hypothetical = true;
            }
            for (std::size_t t = u + 1; t < p.e && t <= u + 4 && !m.hypothetical; ++t) {
                if (has(t, TERM)) break;
                if (has(t, HYP_POST)) m.hypothetical = true;
            }
            if (question_at_end && pi + 1 == pieces.size()) {
                bool later_term = false;
                for (std::size_t t = u + 1; t < p.e; ++t) later_term = later_term || has(t, TERM);
                if (!later_term) m.hypothetical = true;
            }

            // Experiencer: the nearest cue in the piece (a dash or colon between counts as
            // distance; a tie goes to the patient), else what the clause said before, else the
            // patient.
            const auto distance = [&](std::size_t c) {
                const std::size_t from = std::min(c, u), to = std::max(c, u);
                std::size_t d = to - from;
                for (std::size_t k = from + 1; k < to; ++k)
                    if (is_punct(k, U'-') || is_punct(k, U':')) d += 2;
                return d;
            };
            const auto experiencer_of = [&](std::size_t c) {
                return has(c, PATIENT)        ? Experiencer::patient
                       : has(c, OTHER_PERSON) ? Experiencer::other_person
                                              : Experiencer::relative;
            };
            std::size_t best = std::string::npos;
            std::size_t best_distance = 0;
            for (std::size_t c : cues) {
                const std::size_t d = distance(c);
                if (best == std::string::npos || d < best_distance ||
                    (d == best_distance && has(c, PATIENT))) {
                    best = c;
                    best_distance = d;
                }
            }
            std::size_t partner = std::string::npos;  // "u pacjenta i u brata"
            if (best != std::string::npos) {
                m.experiencer = experiencer_of(best);
                for (std::size_t c : cues) {
                    if (experiencer_of(c) == m.experiencer) continue;
                    const std::size_t from = std::min(c, best), to = std::max(c, best);
                    bool joined = false, light = true;
                    for (std::size_t k = from + 1; k < to && light; ++k) {
                        joined = joined || has(k, AND);
                        light = has(k, AND) || is_punct(k, U'(') || is_punct(k, U')') ||
                                (is_word(k) && (tok(k).number || tok(k).lower == U"u"));
                    }
                    if (joined && light) partner = c;
                }
            } else if (state == State::relative_strong) {
                m.experiencer = Experiencer::relative;
            } else if (state == State::relative || state == State::other) {
                // "Matka 80 lat, po udarze": still the mother; "Ojciec zmarł na zawał, st. po
                // PCI": the patient's own past again.
                const bool own_past = has(p.b, AFTER_EVENT | HISTORY) && state_piece_had_term;
                if (!own_past)
                    m.experiencer = state == State::relative ? Experiencer::relative
                                                             : Experiencer::other_person;
                // "Pacjent, podobnie jak ojciec, po zawale": both.
                if (m.experiencer == Experiencer::relative && state_shared) {
                    InterviewMention own = m;
                    own.experiencer = Experiencer::patient;
                    found.push_back(std::move(own));
                }
            }
            if (partner != std::string::npos) {
                InterviewMention shared = m;
                shared.experiencer = experiencer_of(partner);
                found.push_back(std::move(shared));
            }
            found.push_back(std::move(m));
        }

        // "..., jak również jego ojciec": the relative shares the patient's terms before.
        if (!any_term && piece_has(p, ALSO) && !cues.empty() && has(cues.back(), RELATIVE))
            for (const InterviewMention& m : previous_piece)
                if (m.experiencer == Experiencer::patient && m.affirmed()) {
                    InterviewMention copy = m;
                    copy.experiencer = Experiencer::relative;
                    found.push_back(std::move(copy));
                }

        if (!cues.empty()) {
            const std::size_t c = cues.back();
            state_piece_had_term = any_term;
            state_shared = patient_named && piece_has(p, ALSO);
            for (std::size_t k : cues) patient_named = patient_named || has(k, PATIENT);
            if (has(c, PATIENT)) {
                state = State::patient;
            } else if (has(c, HOUSEHOLD)) {
                state = State::none;
            } else {
                bool strong = has(c, FAMILY_HEADER);
                for (std::size_t k = c + 1; k < p.e && k <= c + 4 && !strong; ++k) {
                    if (has(k, TERM)) break;
                    strong = is_punct(k, U':') || is_punct(k, U'-');
                }
                if (has(c, OTHER_PERSON))
                    state = State::other;
                else
                    state = strong ? State::relative_strong : State::relative;
            }
        }
        mentions.insert(mentions.end(), found.begin(), found.end());
        previous_piece = std::move(found);
    }
}

}  // namespace

std::vector<InterviewMention> interview_mentions(std::string_view text) {
    Reader r;
    r.text = text;
    r.run();
    return std::move(r.mentions);
}

InterviewReading read_interview(std::string_view text) {
    InterviewReading out;
    for (const InterviewMention& m : interview_mentions(text)) {
        if (!m.affirmed()) continue;
        if (m.experiencer == Experiencer::patient && m.topic == InterviewTopic::cardiovascular &&
            !out.own_cvd) {
            out.own_cvd = true;
            out.own_cvd_phrase = m.phrase;
        }
        if (m.experiencer != Experiencer::relative) continue;
        if (m.topic == InterviewTopic::cancer) {
            out.family_cancer = true;
            out.family_bowel_cancer = out.family_bowel_cancer || m.bowel;
            out.family_breast_cancer = out.family_breast_cancer || m.breast;
        } else {
            out.family_cvd = true;
        }
    }
    return out;
}

}  // namespace kelvora
