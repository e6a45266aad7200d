'use strict';
// Key scripts of whole short games, for runs: one pilot or two from the
// title to the crash, with the names typed at the prompt.
function onePilotCrash(name = 'Gunner', volleys = 1000) {
  return `left*3 enter space "${name}" enter space\nspace*${volleys} idle*20000\n`;
}

function twoPilotCrash(first = 'Ann', second = 'Bob') {
  return `right*2 space space "${first}" enter "${second}" enter space\nspace*400 tab*400 idle*30000\n`;
}

module.exports = { onePilotCrash, twoPilotCrash };
