# Orca's speech server for the screen-reader test: every utterance goes to a log, one line each.
import os

from orca import speechserver


class SpeechServer(speechserver.SpeechServer):
    """Writes what Orca would speak to $KLEINTEXT_SPEECH_LOG instead of sending it to a synthesizer."""

    _server = None

    @staticmethod
    def getFactoryName():
        return "speech log"

    @staticmethod
    def getSpeechServers():
        return [SpeechServer.getSpeechServer()]

    @staticmethod
    def getSpeechServer(info=None):
        if SpeechServer._server is None:
            SpeechServer._server = SpeechServer()
        return SpeechServer._server

    @staticmethod
    def shutdownActiveServers():
        if SpeechServer._server is not None:
            SpeechServer._server.shutdown()

    def __init__(self):
        super().__init__()
        # Line-buffered, so the test reads each utterance as soon as it is said.
        self._log = open(os.environ["KLEINTEXT_SPEECH_LOG"], "a", buffering=1, encoding="utf-8")

    def _write(self, kind, text):
        # One utterance a line: a line break inside one is written as a visible \n.
        self._log.write("%s\t%s\n" % (kind, str(text).replace("\\", "\\\\").replace("\n", "\\n")))

    def getInfo(self):
        return ["speech log", "speechlog"]

    def getVoiceFamilies(self):
        return []

    def speak(self, text=None, acss=None, interrupt=True):
        if text:
            self._write("speak", text)

    def speakCharacter(self, character, acss=None):
        self._write("character", character)

    def speakKeyEvent(self, event, acss=None):
        self._write("key", event.getKeyName())

    def sayAll(self, utteranceIterator, progressCallback):
        for context, acss in utteranceIterator:
            self._write("speak", context.utterance)

    def shutdown(self):
        if not self._log.closed:
            self._log.close()
