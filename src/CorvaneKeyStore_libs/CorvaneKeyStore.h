#pragma once
/* The key-store client library: every public header in one. */

#include "CorvaneKeyStore_libs/DerDict.h"
#include "CorvaneKeyStore_libs/DerDictWalk.h"
#include "CorvaneKeyStore_libs/DerHex.h"
#include "CorvaneKeyStore_libs/DerItems.h"
#include "CorvaneKeyStore_libs/DerKeys.h"
#include "CorvaneKeyStore_libs/ZormBackupBag.h"
#include "CorvaneKeyStore_libs/ZormBeacon.h"
#include "CorvaneKeyStore_libs/ZormBits.h"
#include "CorvaneKeyStore_libs/ZormCatalog.h"
#include "CorvaneKeyStore_libs/ZormConnection.h"
#include "CorvaneKeyStore_libs/ZormCryptoAdapters.h"
#include "CorvaneKeyStore_libs/ZormDataCommands.h"
#include "CorvaneKeyStore_libs/ZormFsDiagnostics.h"
#include "CorvaneKeyStore_libs/ZormFvKeys.h"
#include "CorvaneKeyStore_libs/ZormHexDump.h"
#include "CorvaneKeyStore_libs/ZormKeyAgreement.h"
#include "CorvaneKeyStore_libs/ZormKeyBag.h"
#include "CorvaneKeyStore_libs/ZormKeyWrap.h"
#include "CorvaneKeyStore_libs/ZormLog.h"
#include "CorvaneKeyStore_libs/ZormPack.h"
#include "CorvaneKeyStore_libs/ZormPrederived.h"
#include "CorvaneKeyStore_libs/ZormProtection.h"
#include "CorvaneKeyStore_libs/ZormQueue.h"
#include "CorvaneKeyStore_libs/ZormRecords.h"
#include "CorvaneKeyStore_libs/ZormResult.h"
#include "CorvaneKeyStore_libs/ZormTag.h"
#include "CorvaneKeyStore_libs/ZormTestCommands.h"
#include "CorvaneKeyStore_libs/ZormTime.h"
#include "CorvaneKeyStore_libs/ZormTypes.h"
#include "CorvaneKeyStore_libs/platform/PlatformLib.h"
#include "CorvaneKeyStore_libs/platform/PlatformOps.h"

#ifdef __cplusplus
/* The configuration speaks the platform's property-list dictionary. */
#include "CorvaneKeyStore_libs/ZormConfiguration.h"
#endif
