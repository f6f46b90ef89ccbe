// The evaluation bar's share and the graph of the score over the game, both
// from white's side.
const GRAPH_CP = 600;  // the graph's top and bottom, in centipawns

const cpOf = (score) => (score.mate !== undefined ? (score.mate > 0 ? 100000 : -100000) : score.cp);

// White's part of the bar, 0 to 1: its expected score from the engine's
// win/draw/loss figures when it gave them, else from the score.
export function whiteShare(score, wdl) {
  if (wdl) return (wdl[0] + wdl[1] / 2) / 1000;
  if (!score) return 0.5;
  return 1 / (1 + Math.exp(-cpOf(score) / 250));
}

// Draws scores (by ply, some missing) into svg, with a mark at the ply viewed.
export function drawGraph(svg, scores, view, plies) {
  const width = 600;
  const height = 120;
  const x = (ply) => (plies > 1 ? (ply / (plies - 1)) * width : 0);
  const y = (score) => {
    const cp = Math.max(-GRAPH_CP, Math.min(GRAPH_CP, cpOf(score)));
    return height / 2 - (cp / GRAPH_CP) * (height / 2 - 4);
  };
  const points = [];
  scores.forEach((s, ply) => s && points.push(`${x(ply).toFixed(1)},${y(s).toFixed(1)}`));
  const area = points.length ? `M${x(scores.findIndex(Boolean)).toFixed(1)},${height / 2} L${points.join(' L')} L${x(scores.length - 1 - [...scores].reverse().findIndex(Boolean)).toFixed(1)},${height / 2} Z` : '';
  svg.setAttribute('viewBox', `0 0 ${width} ${height}`);
  svg.innerHTML = `<rect class="black-side" x="0" y="${height / 2}" width="${width}" height="${height / 2}"/>
<path class="area" d="${area}"/>
<polyline class="score" points="${points.join(' ')}"/>
<line class="mid" x1="0" y1="${height / 2}" x2="${width}" y2="${height / 2}"/>
<line class="view" x1="${x(view)}" y1="0" x2="${x(view)}" y2="${height}"/>`;
  svg.dataset.points = String(points.length);
}
