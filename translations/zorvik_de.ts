<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>zorvik</name>
    <message>
        <source>Comport:</source>
        <translation>COM-Port:</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Aktualisieren</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Read info only</source>
        <translation>Nur Info lesen</translation>
    </message>
    <message>
        <source>Write trace</source>
        <translation>Trace schreiben</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Fortschritt</translation>
    </message>
    <message>
        <source>Menu</source>
        <translation>Menü</translation>
    </message>
    <message>
        <source>Firmware</source>
        <translation>Firmware</translation>
    </message>
    <message>
        <source>File version</source>
        <translation>Dateiversion</translation>
    </message>
    <message>
        <source>History</source>
        <translation>Verlauf</translation>
    </message>
    <message>
        <source>Check port</source>
        <translation>Port prüfen</translation>
    </message>
    <message>
        <source>Station</source>
        <translation>Station</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Hinweis</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Report</source>
        <translation>Bericht</translation>
    </message>
    <message>
        <source>Overview</source>
        <translation>Übersicht</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Platform</source>
        <translation>Plattform</translation>
    </message>
    <message>
        <source>Print</source>
        <translation>Platine</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>BL</source>
        <translation>BL</translation>
    </message>
    <message>
        <source>Update history</source>
        <translation>Update-Verlauf</translation>
    </message>
    <message>
        <source>Update history: %1</source>
        <translation>Update-Verlauf: %1</translation>
    </message>
    <message>
        <source>No updates recorded.</source>
        <translation>Keine Updates aufgezeichnet.</translation>
    </message>
    <message>
        <source>Level</source>
        <translation>Stufe</translation>
    </message>
    <message>
        <source>Check</source>
        <translation>Prüfung</translation>
    </message>
    <message>
        <source>Found</source>
        <translation>Befund</translation>
    </message>
    <message>
        <source>Fix</source>
        <translation>Abhilfe</translation>
    </message>
    <message>
        <source>Checking %1 ...</source>
        <translation>Prüfe %1 ...</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>Bestätigen</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>This update clears all measurements!</source>
        <translation>Dieses Update löscht alle Messwerte!</translation>
    </message>
    <message>
        <source>Do you really continue ?</source>
        <translation>Wirklich fortfahren?</translation>
    </message>
    <message>
        <source>Do you save your measurements ?</source>
        <translation>Haben Sie Ihre Messwerte gesichert?</translation>
    </message>
    <message>
        <source>Do you really continue without saving ?</source>
        <translation>Wirklich ohne Sichern fortfahren?</translation>
    </message>
    <message>
        <source>The update is not finished!</source>
        <translation>Das Update ist nicht abgeschlossen!</translation>
    </message>
    <message>
        <source>Do you really close the program ?</source>
        <translation>Programm wirklich schließen?</translation>
    </message>
    <message>
        <source>Stop now? The logger is left without working firmware until it is updated again</source>
        <translation>Jetzt anhalten? Der Logger bleibt ohne funktionierende Firmware, bis er erneut aktualisiert wird</translation>
    </message>
    <message>
        <source>Every logger plugged in will be updated; its measurements are erased.</source>
        <translation>Jeder angeschlossene Logger wird aktualisiert; seine Messwerte werden gelöscht.</translation>
    </message>
    <message>
        <source>Do you really start the station ?</source>
        <translation>Station wirklich starten?</translation>
    </message>
    <message>
        <source>Updates are running; a logger stopped now stays in its bootloader until it is updated again.</source>
        <translation>Updates laufen; ein jetzt angehaltener Logger bleibt in seinem Bootloader, bis er erneut aktualisiert wird.</translation>
    </message>
    <message>
        <source>Do you really stop the station ?</source>
        <translation>Station wirklich anhalten?</translation>
    </message>
    <message>
        <source>Update %1 succesfully completed.</source>
        <translation>Update von %1 erfolgreich abgeschlossen.</translation>
    </message>
    <message>
        <source>Update %1, %2, BL%3</source>
        <translation>Aktualisiere %1, %2, BL%3</translation>
    </message>
    <message>
        <source>Check %1, %2, BL%3</source>
        <translation>Prüfe %1, %2, BL%3</translation>
    </message>
    <message>
        <source>Progress %1%</source>
        <translation>Fortschritt %1%</translation>
    </message>
    <message>
        <source>Aborted because programming error at line %1 !</source>
        <translation>Abgebrochen wegen eines Programmierfehlers in Zeile %1!</translation>
    </message>
    <message>
        <source>Aborted because conversion error at line  %1 !</source>
        <translation>Abgebrochen wegen eines Konvertierungsfehlers in Zeile %1!</translation>
    </message>
    <message>
        <source>Repeat update because communication error!</source>
        <translation>Update wird wegen eines Kommunikationsfehlers wiederholt!</translation>
    </message>
    <message>
        <source>Class %1 [%2]</source>
        <translation>Klasse %1 [%2]</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>Platform %1 [%2]</source>
        <translation>Plattform %1 [%2]</translation>
    </message>
    <message>
        <source>Print %1 [%2]</source>
        <translation>Platine %1 [%2]</translation>
    </message>
    <message>
        <source>Info %1</source>
        <translation>Info %1</translation>
    </message>
    <message>
        <source>Update class %1 [%2]</source>
        <translation>Update-Klasse %1 [%2]</translation>
    </message>
    <message>
        <source>Update Info %1</source>
        <translation>Update-Info %1</translation>
    </message>
    <message>
        <source>Vector table is saved.</source>
        <translation>Vektortabelle ist gesichert.</translation>
    </message>
    <message>
        <source>Vector table is programmed.</source>
        <translation>Vektortabelle ist programmiert.</translation>
    </message>
    <message>
        <source>Start at serial port &quot;%1&quot;</source>
        <translation>Start an der seriellen Schnittstelle &quot;%1&quot;</translation>
    </message>
    <message>
        <source>Aborted because serial port &quot;%1&quot; is not ready!</source>
        <translation>Abgebrochen, weil die serielle Schnittstelle &quot;%1&quot; nicht bereit ist!</translation>
    </message>
    <message>
        <source>Aborted because error when reading/writing to serial port!</source>
        <translation>Abgebrochen wegen eines Lese-/Schreibfehlers an der seriellen Schnittstelle!</translation>
    </message>
    <message>
        <source>Process cancelled!</source>
        <translation>Vorgang abgebrochen!</translation>
    </message>
    <message>
        <source>Aborted because no update is available for this logger!</source>
        <translation>Abgebrochen, weil für diesen Logger kein Update verfügbar ist!</translation>
    </message>
    <message>
        <source>Aborted because the logger is not ready!</source>
        <translation>Abgebrochen, weil der Logger nicht bereit ist!</translation>
    </message>
    <message>
        <source>Aborted because last line is wrong !</source>
        <translation>Abgebrochen, weil die letzte Zeile falsch ist!</translation>
    </message>
    <message>
        <source>Aborted because conversion error!</source>
        <translation>Abgebrochen wegen eines Konvertierungsfehlers!</translation>
    </message>
    <message>
        <source>Repeat because programming error!</source>
        <translation>Wiederholung wegen eines Programmierfehlers!</translation>
    </message>
    <message>
        <source>Update was not successfull!</source>
        <translation>Das Update war nicht erfolgreich!</translation>
    </message>
    <message>
        <source>Aborted because the logger transmitted an invalid answer!</source>
        <translation>Abgebrochen, weil der Logger eine ungültige Antwort gesendet hat!</translation>
    </message>
    <message>
        <source>There is no update available or the logger has another update ID!</source>
        <translation>Es ist kein Update verfügbar, oder der Logger hat eine andere Update-ID!</translation>
    </message>
    <message>
        <source>Aborted because another logger answers on serial port &quot;%1&quot;!</source>
        <translation>Abgebrochen, weil an der seriellen Schnittstelle &quot;%1&quot; ein anderer Logger antwortet!</translation>
    </message>
    <message>
        <source>Only read update info!</source>
        <translation>Nur die Update-Info gelesen!</translation>
    </message>
    <message>
        <source>Not updated because the logger already runs the newest firmware!</source>
        <translation>Nicht aktualisiert, weil der Logger bereits die neueste Firmware hat!</translation>
    </message>
    <message>
        <source>Fatal Exception has occurred!</source>
        <translation>Ein schwerer Ausnahmefehler ist aufgetreten!</translation>
    </message>
    <message>
        <source>The logger is left in its bootloader without working firmware: update it again (it is found in its bootloader and finished)</source>
        <translation>Der Logger bleibt ohne funktionierende Firmware in seinem Bootloader: aktualisieren Sie ihn erneut (er wird im Bootloader gefunden und fertig aktualisiert)</translation>
    </message>
    <message>
        <source>The logger is left in its bootloader; it does not measure until an update finishes it</source>
        <translation>Der Logger bleibt in seinem Bootloader; er misst nicht, bis ein Update ihn fertigstellt</translation>
    </message>
    <message>
        <source>no such port</source>
        <translation>diese Schnittstelle gibt es nicht</translation>
    </message>
    <message>
        <source>is the adapter plugged in? %1</source>
        <translation>ist der Adapter eingesteckt? %1</translation>
    </message>
    <message>
        <source>another program holds the port</source>
        <translation>ein anderes Programm belegt die Schnittstelle</translation>
    </message>
    <message>
        <source>close the program that uses it (a terminal program, another updater) and try again</source>
        <translation>schließen Sie das Programm, das sie nutzt (ein Terminalprogramm, ein anderes Update-Programm), und versuchen Sie es erneut</translation>
    </message>
    <message>
        <source>no permission to open the port</source>
        <translation>keine Berechtigung, die Schnittstelle zu öffnen</translation>
    </message>
    <message>
        <source>install the package&apos;s rule (sudo apt install ./zorvik-updater_*.deb) or add yourself to the group that owns the port and log in again</source>
        <translation>installieren Sie die Regel des Pakets (sudo apt install ./zorvik-updater_*.deb) oder nehmen Sie sich in die Gruppe auf, der die Schnittstelle gehört, und melden Sie sich neu an</translation>
    </message>
    <message>
        <source>this is no serial port</source>
        <translation>dies ist keine serielle Schnittstelle</translation>
    </message>
    <message>
        <source>name the logger&apos;s port: %1</source>
        <translation>geben Sie die Schnittstelle des Loggers an: %1</translation>
    </message>
    <message>
        <source>the port refused 9600 baud, 8 data bits, no parity</source>
        <translation>die Schnittstelle lehnte 9600 Baud, 8 Datenbits, keine Parität ab</translation>
    </message>
    <message>
        <source>plug the adapter in again; if that does not help, its driver cannot do these settings: use the logger&apos;s own USB cable</source>
        <translation>stecken Sie den Adapter neu ein; hilft das nicht, beherrscht sein Treiber diese Einstellungen nicht: verwenden Sie das USB-Kabel des Loggers</translation>
    </message>
    <message>
        <source>the port stopped working (a hang-up, or the adapter was pulled out)</source>
        <translation>die Schnittstelle arbeitet nicht mehr (Verbindungsabbruch, oder der Adapter wurde abgezogen)</translation>
    </message>
    <message>
        <source>check that the adapter is plugged in firmly, plug it in again and start once more</source>
        <translation>prüfen Sie, ob der Adapter fest steckt, stecken Sie ihn neu ein und starten Sie noch einmal</translation>
    </message>
    <message>
        <source>no answer at all</source>
        <translation>überhaupt keine Antwort</translation>
    </message>
    <message>
        <source>is the logger switched on and the cable in?</source>
        <translation>ist der Logger eingeschaltet und das Kabel eingesteckt?</translation>
    </message>
    <message>
        <source>the logger&apos;s answer broke off</source>
        <translation>die Antwort des Loggers brach ab</translation>
    </message>
    <message>
        <source>check the cable; close any other program that reads the port</source>
        <translation>prüfen Sie das Kabel; schließen Sie jedes andere Programm, das die Schnittstelle liest</translation>
    </message>
    <message>
        <source>the logger&apos;s answer arrived damaged</source>
        <translation>die Antwort des Loggers kam beschädigt an</translation>
    </message>
    <message>
        <source>a noisy or long cable, a wrong baud rate or another program on the port: use the logger&apos;s own cable and close other programs that use the port</source>
        <translation>ein gestörtes oder langes Kabel, eine falsche Baudrate oder ein anderes Programm an der Schnittstelle: verwenden Sie das Kabel des Loggers und schließen Sie andere Programme, die die Schnittstelle nutzen</translation>
    </message>
    <message>
        <source>the logger refused the command</source>
        <translation>der Logger lehnte den Befehl ab</translation>
    </message>
    <message>
        <source>switch the logger off and on again, then start once more</source>
        <translation>schalten Sie den Logger aus und wieder ein und starten Sie dann noch einmal</translation>
    </message>
    <message>
        <source>a line came back changed from the logger</source>
        <translation>eine Zeile kam verändert vom Logger zurück</translation>
    </message>
    <message>
        <source>the cable disturbs the data: use the logger&apos;s own cable, keep it away from motors and power lines, then start once more</source>
        <translation>das Kabel stört die Daten: verwenden Sie das Kabel des Loggers, halten Sie es von Motoren und Stromleitungen fern und starten Sie dann noch einmal</translation>
    </message>
    <message>
        <source>no logger answers on %1</source>
        <translation>an %1 antwortet kein Logger</translation>
    </message>
    <message>
        <source>is this the logger&apos;s port?</source>
        <translation>ist das die Schnittstelle des Loggers?</translation>
    </message>
    <message>
        <source>choose the port from the list; Check port shows what is wrong</source>
        <translation>wählen Sie die Schnittstelle aus der Liste; „Port prüfen“ zeigt, was nicht stimmt</translation>
    </message>
    <message>
        <source>see zorvik-updater-cli --list-ports</source>
        <translation>siehe zorvik-updater-cli --list-ports</translation>
    </message>
    <message>
        <source>none of the images fits this logger&apos;s hardware (%1)</source>
        <translation>keines der Images passt zur Hardware dieses Loggers (%1)</translation>
    </message>
    <message>
        <source>it needs an image made for this platform and print; ask for one and send it in service mode</source>
        <translation>er braucht ein Image für diese Plattform und Platine; fordern Sie eines an und spielen Sie es im Servicemodus auf</translation>
    </message>
    <message>
        <source>another logger answers on %1</source>
        <translation>an %1 antwortet ein anderer Logger</translation>
    </message>
    <message>
        <source>connect the logger this update began with and update it again; update the other one on its own</source>
        <translation>schließen Sie den Logger an, mit dem dieses Update begann, und aktualisieren Sie ihn erneut; aktualisieren Sie den anderen für sich</translation>
    </message>
    <message>
        <source>Cause: %1</source>
        <translation>Ursache: %1</translation>
    </message>
    <message>
        <source>Fix: %1</source>
        <translation>Abhilfe: %1</translation>
    </message>
    <message>
        <source>Asking the logger on %1 who it is ...</source>
        <translation>Frage den Logger an %1, wer er ist ...</translation>
    </message>
    <message>
        <source>Cannot write the trace: %1</source>
        <translation>Der Trace kann nicht geschrieben werden: %1</translation>
    </message>
    <message>
        <source>Aborted because image file &quot;%1&quot; cannot be used: %2!</source>
        <translation>Abgebrochen, weil die Image-Datei &quot;%1&quot; nicht verwendbar ist: %2!</translation>
    </message>
    <message>
        <source>the file cannot be opened or read</source>
        <translation>die Datei lässt sich nicht öffnen oder lesen</translation>
    </message>
    <message>
        <source>the file is far larger than any firmware image</source>
        <translation>die Datei ist weit größer als jedes Firmware-Image</translation>
    </message>
    <message>
        <source>its header is not a firmware image header</source>
        <translation>ihr Kopf ist kein Firmware-Image-Kopf</translation>
    </message>
    <message>
        <source>its header is not a firmware image header: %1</source>
        <translation>ihr Kopf ist kein Firmware-Image-Kopf: %1</translation>
    </message>
    <message>
        <source>its last line is not the end record :00000001FF (it holds no record line)</source>
        <translation>ihre letzte Zeile ist nicht der Endsatz :00000001FF (sie enthält keine Satzzeile)</translation>
    </message>
    <message>
        <source>its last line is not the end record :00000001FF: %1</source>
        <translation>ihre letzte Zeile ist nicht der Endsatz :00000001FF: %1</translation>
    </message>
    <message>
        <source>it holds no data line to program (only address or short records), so an update would erase the logger&apos;s firmware and write nothing</source>
        <translation>sie enthält keine zu programmierende Datenzeile (nur Adress- oder kurze Sätze), ein Update würde also die Firmware des Loggers löschen und nichts schreiben</translation>
    </message>
    <message>
        <source>%1:%2 left</source>
        <translation>noch %1:%2</translation>
    </message>
    <message>
        <source>Station stopped: %1</source>
        <translation>Station angehalten: %1</translation>
    </message>
    <message>
        <source>The same port is linked as %1 too: this logger is updated once, here.</source>
        <translation>Dieselbe Schnittstelle ist auch als %1 verknüpft: dieser Logger wird nur einmal aktualisiert, hier.</translation>
    </message>
    <message>
        <source>only the image file %1, where it fits</source>
        <translation>nur die Image-Datei %1, wo sie passt</translation>
    </message>
    <message>
        <source>links %1*</source>
        <translation>Verknüpfungen %1*</translation>
    </message>
    <message>
        <source>every port link</source>
        <translation>jede Port-Verknüpfung</translation>
    </message>
    <message>
        <source>the built-in image that fits each logger</source>
        <translation>das eingebaute Image, das zu jedem Logger passt</translation>
    </message>
    <message>
        <source>Version %1 is this program&apos;s release, the version its packages carry.</source>
        <translation>Version %1 ist die Ausgabe dieses Programms, die Version, die seine Pakete tragen.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is the date of the firmware it brings: its newest built-in image, %2 of %3.</source>
        <translation>&quot;%1&quot; ist das Datum der mitgelieferten Firmware: ihr neuestes eingebautes Image, %2 vom %3.</translation>
    </message>
    <message>
        <source>Production station</source>
        <translation>Produktionsstation</translation>
    </message>
    <message>
        <source>Every logger plugged in is updated; its measurements are erased.</source>
        <translation>Jeder angeschlossene Logger wird aktualisiert; seine Messwerte werden gelöscht.</translation>
    </message>
    <message>
        <source>Adapter: %1</source>
        <translation>Adapter: %1</translation>
    </message>
    <message>
        <source>Logger: %1</source>
        <translation>Logger: %1</translation>
    </message>
    <message>
        <source>Plugged in</source>
        <translation>Eingesteckt</translation>
    </message>
    <message>
        <source>Repeat %1</source>
        <translation>Wiederholung %1</translation>
    </message>
    <message>
        <source>Repeat %1 of %2</source>
        <translation>Wiederholung %1 von %2</translation>
    </message>
    <message>
        <source>%1 → %2, %3 s, repeats %4</source>
        <translation>%1 → %2, %3 s, Wiederholungen %4</translation>
    </message>
    <message>
        <source>left in bootloader</source>
        <translation>im Bootloader belassen</translation>
    </message>
    <message>
        <source>Unplugged: ready for the next logger</source>
        <translation>Ausgesteckt: bereit für den nächsten Logger</translation>
    </message>
    <message>
        <source>Last result</source>
        <translation>Letztes Ergebnis</translation>
    </message>
    <message>
        <source>Last result: %1</source>
        <translation>Letztes Ergebnis: %1</translation>
    </message>
    <message>
        <source>Stop station and close</source>
        <translation>Station anhalten und schließen</translation>
    </message>
    <message>
        <source>login name</source>
        <translation>Anmeldename</translation>
    </message>
    <message>
        <source>Recorded in the update history with each logger&apos;s update</source>
        <translation>Wird mit dem Update jedes Loggers im Update-Verlauf festgehalten</translation>
    </message>
    <message>
        <source>none</source>
        <translation>keine</translation>
    </message>
    <message>
        <source>One CSV record per logger is added to this file as its result comes; an existing file is added to, never emptied</source>
        <translation>Pro Logger wird ein CSV-Datensatz an diese Datei angehängt, sobald sein Ergebnis vorliegt; eine vorhandene Datei wird ergänzt, nie geleert</translation>
    </message>
    <message>
        <source>A failed update is repeated at most this many times; then the logger is FAIL</source>
        <translation>Ein fehlgeschlagenes Update wird höchstens so oft wiederholt; danach ist der Logger FAIL</translation>
    </message>
    <message>
        <source>Leave loggers already current as they are</source>
        <translation>Bereits aktuelle Logger unverändert lassen</translation>
    </message>
    <message>
        <source>A logger that already runs the newest image for its class is not erased (PASS &quot;already current&quot;). Loggers plugged in before the station started are always left so.</source>
        <translation>Ein Logger, der bereits das neueste Image seiner Klasse hat, wird nicht gelöscht (PASS &quot;already current&quot;). Logger, die vor dem Start der Station angeschlossen waren, bleiben immer so.</translation>
    </message>
    <message>
        <source>Operator:</source>
        <translation>Bediener:</translation>
    </message>
    <message>
        <source>Results CSV:</source>
        <translation>Ergebnis-CSV:</translation>
    </message>
    <message>
        <source>Repeats per logger:</source>
        <translation>Wiederholungen pro Logger:</translation>
    </message>
    <message>
        <source>written</source>
        <translation>wird geschrieben</translation>
    </message>
    <message>
        <source>cannot be written: %1</source>
        <translation>kann nicht geschrieben werden: %1</translation>
    </message>
    <message>
        <source>cannot be written: this and later results are only in the tiles and the update history</source>
        <translation>kann nicht geschrieben werden: dieses und spätere Ergebnisse stehen nur in den Kacheln und im Update-Verlauf</translation>
    </message>
    <message>
        <source> Loggers plugged in before the start are left as they are when they already run the newest image for their class.</source>
        <translation> Vor dem Start angeschlossene Logger bleiben unverändert, wenn sie bereits das neueste Image ihrer Klasse haben.</translation>
    </message>
    <message>
        <source>Watching %1 (%2). Images: %3.%4 A port is taken again after its logger was unplugged and the next one plugged in. Closing this window stops every update.</source>
        <translation>Beobachte %1 (%2). Images: %3.%4 Eine Schnittstelle wird wieder genommen, nachdem ihr Logger ausgesteckt und der nächste eingesteckt wurde. Das Schließen dieses Fensters beendet jedes Update.</translation>
    </message>
    <message>
        <source>Passed: %1</source>
        <translation>Bestanden: %1</translation>
    </message>
    <message>
        <source>Failed: %1</source>
        <translation>Fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>Total: %1</source>
        <translation>Gesamt: %1</translation>
    </message>
    <message>
        <source>Unplugged: %1</source>
        <translation>Ausgesteckt: %1</translation>
    </message>
    <message>
        <source>Stopped: %1</source>
        <translation>Angehalten: %1</translation>
    </message>
    <message>
        <source>Busy elsewhere: %1</source>
        <translation>Anderweitig belegt: %1</translation>
    </message>
    <message>
        <source>Left in bootloader: %1</source>
        <translation>Im Bootloader belassen: %1</translation>
    </message>
    <message>
        <source>adapter unplugged</source>
        <translation>Adapter ausgesteckt</translation>
    </message>
    <message>
        <source>station stopped</source>
        <translation>Station angehalten</translation>
    </message>
    <message>
        <source>busy elsewhere</source>
        <translation>anderweitig belegt</translation>
    </message>
    <message>
        <source>already current</source>
        <translation>bereits aktuell</translation>
    </message>
    <message>
        <source>PASS</source>
        <translation>PASS</translation>
    </message>
    <message>
        <source>FAIL</source>
        <translation>FAIL</translation>
    </message>
    <message>
        <source>UNPLUGGED</source>
        <translation>AUSGESTECKT</translation>
    </message>
    <message>
        <source>STOPPED</source>
        <translation>ANGEHALTEN</translation>
    </message>
    <message>
        <source>SKIPPED</source>
        <translation>ÜBERSPRUNGEN</translation>
    </message>
</context>
</TS>
