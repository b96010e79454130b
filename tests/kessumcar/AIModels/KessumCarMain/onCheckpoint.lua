--------------------------------------------------------------------------------
--  Handler.......... : onCheckpoint
--  Description...... : A wheel of a car touches a checkpoint polygon: counts
--                      the calls and logs the first of each frame's steps.
--------------------------------------------------------------------------------

function KessumCarMain.onCheckpoint ( nX, nY, nZ, sAttribute, nCar )
    this.nCalls ( this.nCalls ( ) + 1 )
    log.message ( string.format ( "KessumCar: checkpoint (%.2f, %.2f, %.2f) '%s' car %d",
                                  nX, nY, nZ, sAttribute, nCar ) )
end
